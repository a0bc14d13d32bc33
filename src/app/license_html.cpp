#include "app/license_html.h"

namespace app {

// Every component named here has its licence text in LICENSES under the same name.
const QString LICENSE_HTML = QString::fromUtf8(R"html(
<h2>ライセンス</h2>
<p>カナミルは、下に挙げるオープンソースソフトウェアを使って作られています。
それぞれの著作権は、それぞれの権利者にあります。</p>

<h3>Qt</h3>
<p>Qt は、The Qt Company Ltd. と Qt の貢献者が著作権を持つソフトウェアです
（Copyright (C) The Qt Company Ltd. and other contributors）。</p>
<p>カナミルは画面の表示に Qt 6（Qt Core、Qt GUI、Qt Widgets）を
<b>GNU Lesser General Public License バージョン3（LGPLv3）</b>のもとで使っています。
Qt はプログラム本体に組み込まず、別のライブラリファイルとして<b>動的リンク</b>しています。</p>
<p><b>Windows 版に同梱の Qt について:</b> 同梱の Qt ライブラリ（Qt 6.4.2）は、The Qt Company が配布する
ファイルそのものではなく、Debian のソースパッケージ <b>qt6-base</b>（Qt 6.4.2 のソースに Debian の修正を加えたもの。
Debian の配布サイトから、または Debian の上で <code>apt-get source qt6-base</code> で入手できます）から作ったものです。
作るときに、Qt のソースの<b>1行だけ</b>を変えています。変えたのは src/corelib/text/qregularexpression.cpp の、
スレッドごとの正規表現用スタックを持つ1行です（Windows でスレッドの終わりに解放済みのメモリへ書き込む不具合を防ぐため）。
変えた内容と、Qt を作る手順のすべては、カナミルのソースコードの <code>scripts/windows/build-sysroot</code> にあります。
変えたあとの Qt のソースコードも、カナミルのソースコードとあわせて、このプログラムの配布元から受け取れます。
Linux 版は、お使いの Linux ディストリビューションの Qt をそのまま使います。</p>
<p>もとの Qt のソースコードは次の場所から入手できます。</p>
<ul>
<li><a href="https://download.qt.io/archive/qt/">https://download.qt.io/archive/qt/</a>（公開されたすべての版のソースコード）</li>
<li><a href="https://code.qt.io/">https://code.qt.io/</a>（ソースコードのリポジトリ）</li>
</ul>
<p>LGPLv3 により、お使いの方は、同梱の Qt ライブラリをご自分で用意した（作り直した）Qt ライブラリに差し替えて、
このプログラムを動かすことができます。Qt のファイル（Qt6Core.dll、Qt6Gui.dll、Qt6Widgets.dll と、platforms などのプラグインのフォルダ）は、
カナミルをインストールしたフォルダ（カナミルの exe と同じフォルダ）に、差し替えられる形のまま置いてあります。</p>

<h3>そのほか</h3>
<p>Qt のほかに、次のソフトウェアを使っています。（　）内はライセンス、その下はソースコードの公開場所です。</p>
<ul>
<li><b>libvips</b>（LGPL-2.1 以降） — 写真の読み込み・縮小<br>
<a href="https://github.com/libvips/libvips">https://github.com/libvips/libvips</a></li>
<li><b>Exiv2</b>（GPL-2.0 以降） — 撮影日時（Exif）の読み取り、撮影日時の書き換え<br>
<a href="https://github.com/Exiv2/exiv2">https://github.com/Exiv2/exiv2</a></li>
<li><b>libzip</b>（BSD-3-Clause） — エクセルファイルの読み書き（ファイルの圧縮・展開）<br>
<a href="https://libzip.org/">https://libzip.org/</a></li>
<li><b>pugixml</b>（MIT） — エクセルファイルの読み書き（中の XML の読み書き）<br>
<a href="https://pugixml.org/">https://pugixml.org/</a></li>
<li><b>JSON for Modern C++</b>（nlohmann-json、MIT） — プロジェクトファイルの読み書き<br>
<a href="https://github.com/nlohmann/json">https://github.com/nlohmann/json</a></li>
</ul>
<p>上のソフトウェアや Qt が内部で使っているもの:</p>
<ul>
<li><b>GLib</b>（LGPL-2.1 以降） — libvips の土台<br>
<a href="https://gitlab.gnome.org/GNOME/glib">https://gitlab.gnome.org/GNOME/glib</a></li>
<li><b>libffi</b>（MIT） — GLib が使う関数呼び出しの仕組み<br>
<a href="https://github.com/libffi/libffi">https://github.com/libffi/libffi</a></li>
<li><b>PCRE2</b>（BSD-3-Clause） — GLib と Qt の文字列検索<br>
<a href="https://github.com/PCRE2Project/pcre2">https://github.com/PCRE2Project/pcre2</a></li>
<li><b>libjpeg-turbo</b>（IJG、BSD-3-Clause、zlib） — JPEG 写真の読み込みと、取り込む写真の圧縮<br>
<a href="https://libjpeg-turbo.org/">https://libjpeg-turbo.org/</a></li>
<li><b>libpng</b>（libpng License） — PNG 画像の読み込み<br>
<a href="http://www.libpng.org/pub/png/libpng.html">http://www.libpng.org/pub/png/libpng.html</a></li>
<li><b>zlib</b>（zlib License） — データの圧縮・展開<br>
<a href="https://zlib.net/">https://zlib.net/</a></li>
<li><b>libexif</b>（LGPL-2.1 以降） — libvips による写真の向き（Exif）の読み取り<br>
<a href="https://github.com/libexif/libexif">https://github.com/libexif/libexif</a></li>
<li><b>Little CMS</b>（MIT） — 写真の色の変換（カラープロファイル）<br>
<a href="https://www.littlecms.com/">https://www.littlecms.com/</a></li>
<li><b>Expat</b>（MIT） — Exiv2 とフォント設定が使う XML の読み取り<br>
<a href="https://libexpat.github.io/">https://libexpat.github.io/</a></li>
<li><b>FreeType</b>（FreeType License） — Qt による文字の描画<br>
<a href="https://freetype.org/">https://freetype.org/</a></li>
<li><b>HarfBuzz</b>（MIT） — Qt による文字の並べ方<br>
<a href="https://github.com/harfbuzz/harfbuzz">https://github.com/harfbuzz/harfbuzz</a></li>
<li><b>ICU</b>（Unicode License） — Qt による文字コードと言語の処理<br>
<a href="https://icu.unicode.org/">https://icu.unicode.org/</a></li>
<li><b>double-conversion</b>（BSD-3-Clause） — Qt による数値と文字の変換<br>
<a href="https://github.com/google/double-conversion">https://github.com/google/double-conversion</a></li>
<li><b>MD4C</b>（MIT） — Qt による書式付き文字の読み取り<br>
<a href="https://github.com/mity/md4c">https://github.com/mity/md4c</a></li>
</ul>

<h3>カナミル本体</h3>
<p>カナミルは GNU General Public License（GPL）の Exiv2 を使っているため、カナミル本体も
<b>GNU General Public License バージョン3（またはそれ以降の版）</b>のもとで配布しています。
この条件に従って、自由に使用・複製・改変・再配布できます。カナミルのソースコードは、このプログラムの配布元から受け取れます。
このプログラムは無保証です。くわしくは LICENSES フォルダの「Kanamiru.txt」をご覧ください。</p>

<p>それぞれのライセンスの全文は、下のボタンで開く <b>LICENSES フォルダ</b>に、ソフトウェアの名前のファイルで入っています。</p>
)html");

}  // namespace app
