#include "camera_photo.h"

#include <vips/vips8>

namespace bench {

void make_camera_photo(const QString& path, int index, bool on_side) {
    using vips::VImage;
    VImage xy = VImage::xyz(PHOTO_WIDTH, PHOTO_HEIGHT);
    VImage x = xy[0];
    VImage y = xy[1];
    VImage noise =
        VImage::gaussnoise(PHOTO_WIDTH, PHOTO_HEIGHT, VImage::option()->set("sigma", 12.0));
    VImage r = x * (200.0 / PHOTO_WIDTH) + noise + 20 + index % 7 * 5;
    VImage g = y * (180.0 / PHOTO_HEIGHT) + noise + 40;
    VImage b = (x + y) * (120.0 / (PHOTO_WIDTH + PHOTO_HEIGHT)) + noise + 60 + index % 5 * 9;
    VImage rgb = r.bandjoin(g).bandjoin(b).cast(VIPS_FORMAT_UCHAR);
    rgb = rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (on_side) {
        rgb.set("orientation", 6);
    }
    rgb.jpegsave(path.toUtf8().constData(), VImage::option()->set("Q", 90));
}

}  // namespace bench
