# Every third-party library comes from Debian 12 packages (scripts/install-deps).
# Targets are imported as SYSTEM so their headers never trip our warnings.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(tomlplusplus REQUIRED)
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(idn2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(curl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(protobuf REQUIRED IMPORTED_TARGET protobuf)
pkg_check_modules(vterm REQUIRED IMPORTED_TARGET vterm)
# The session's lock keys from the X server's indicators.
pkg_check_modules(x11 REQUIRED IMPORTED_TARGET x11)
# WebRTC data channels: webrtcbin and the SDP library of GStreamer 1.22.
pkg_check_modules(gstreamer REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-webrtc-1.0 gstreamer-sdp-1.0)
# The tests' camera: videotestsrc frames taken from an appsink.
pkg_check_modules(gstreamer_app REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Boost 1.81 REQUIRED)
# The App's HTTP client decodes the encodings a caller asked for itself.
find_package(ZLIB REQUIRED)

foreach(target GTest::gtest GTest::gtest_main GTest::gmock benchmark::benchmark fmt::fmt spdlog::spdlog
        tomlplusplus::tomlplusplus PkgConfig::sodium PkgConfig::idn2 PkgConfig::curl PkgConfig::protobuf PkgConfig::vterm PkgConfig::x11 PkgConfig::gstreamer PkgConfig::gstreamer_app
        nlohmann_json::nlohmann_json OpenSSL::SSL OpenSSL::Crypto Boost::headers)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
        set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
    endif()
endforeach()

# The App: Qt 6.4 widgets on the offscreen platform in tests, QCoro 0.8 beside it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test Network)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(nlohmann_json REQUIRED)
# The App's password-strength estimate (no pkg-config file).
find_library(ZXCVBN_LIBRARY zxcvbn REQUIRED)
find_path(ZXCVBN_INCLUDE_DIR zxcvbn.h REQUIRED)
add_library(zxcvbn::zxcvbn UNKNOWN IMPORTED)
set_target_properties(zxcvbn::zxcvbn PROPERTIES IMPORTED_LOCATION ${ZXCVBN_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ZXCVBN_INCLUDE_DIR})
