# The image, metadata and zip libraries, each as one target whatever way it was found:
#   Kanamiru::libzip  libzip   (its CMake package, else pkg-config)
#   Kanamiru::exiv2   exiv2    (its CMake package, else pkg-config)
#   Kanamiru::vips    libvips' C++ API (pkg-config: no CMake package exists)
# A Windows build finds the CMake packages in its library folder (CMAKE_PREFIX_PATH); a
# Linux distribution may ship only the .pc files.
find_package(PkgConfig REQUIRED)

function(kanamiru_dependency name)
    cmake_parse_arguments(ARG "" "PKG_CONFIG" "CMAKE_TARGETS" ${ARGN})
    add_library(Kanamiru::${name} INTERFACE IMPORTED GLOBAL)
    foreach(_target IN LISTS ARG_CMAKE_TARGETS)
        if(TARGET ${_target})
            target_link_libraries(Kanamiru::${name} INTERFACE ${_target})
            message(STATUS "${name}: CMake package (${_target})")
            return()
        endif()
    endforeach()
    pkg_check_modules(KANAMIRU_PC_${name} REQUIRED IMPORTED_TARGET ${ARG_PKG_CONFIG})
    target_link_libraries(Kanamiru::${name} INTERFACE PkgConfig::KANAMIRU_PC_${name})
    message(STATUS "${name}: pkg-config (${ARG_PKG_CONFIG})")
endfunction()

# A CMake package whose export names files that are not installed stops the configure run
# with an error (Debian's libzip-dev lists the zip tools of another package): such a
# package is passed over for pkg-config.
function(kanamiru_find_complete_package name)
    find_path(_dir NAMES ${name}-config.cmake ${name}Config.cmake
        PATH_SUFFIXES lib/cmake/${name} lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/${name}
                      share/${name}/cmake
        NO_CACHE)
    if(NOT _dir)
        return()
    endif()
    # The export's prefix is one of the folders above it.
    set(_ancestors)
    set(_up ${_dir})
    while(NOT _up STREQUAL "/" AND NOT _up MATCHES "^[A-Za-z]:/?$" AND _up)
        get_filename_component(_up ${_up} DIRECTORY)
        list(APPEND _ancestors ${_up})
    endwhile()
    file(GLOB _exports ${_dir}/*.cmake)
    foreach(_export IN LISTS _exports)
        file(STRINGS ${_export} _lines REGEX "_IMPORT_PREFIX}/")
        foreach(_line IN LISTS _lines)
            string(REGEX MATCHALL "_IMPORT_PREFIX}/[^\";]*" _paths "${_line}")
            foreach(_path IN LISTS _paths)
                string(REPLACE "_IMPORT_PREFIX}/" "" _path "${_path}")
                set(_found FALSE)
                foreach(_prefix IN LISTS _ancestors)
                    if(EXISTS "${_prefix}/${_path}")
                        set(_found TRUE)
                        break()
                    endif()
                endforeach()
                if(NOT _found)
                    message(STATUS "${name}: the CMake package in ${_dir} names ${_path}, "
                                   "which is not installed")
                    return()
                endif()
            endforeach()
        endforeach()
    endforeach()
    find_package(${name} CONFIG QUIET PATHS ${_dir} NO_DEFAULT_PATH)
endfunction()

kanamiru_find_complete_package(libzip)
kanamiru_dependency(libzip CMAKE_TARGETS libzip::zip PKG_CONFIG libzip)

kanamiru_find_complete_package(exiv2)
# exiv2 0.27 exports exiv2lib; 0.28 puts it in the Exiv2 namespace.
kanamiru_dependency(exiv2 CMAKE_TARGETS Exiv2::exiv2lib exiv2lib PKG_CONFIG exiv2)

kanamiru_dependency(vips PKG_CONFIG vips-cpp)

# The names the module folders used before; kept so that a module written against them
# still links.
add_library(PkgConfig::LIBZIP ALIAS Kanamiru::libzip)
add_library(PkgConfig::EXIV2 ALIAS Kanamiru::exiv2)
add_library(PkgConfig::VIPS ALIAS Kanamiru::vips)
