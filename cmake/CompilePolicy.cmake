# One interface target that every Duoscope target links: language level, warnings, sanitizers.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_library(duoscope_policy INTERFACE)
target_compile_features(duoscope_policy INTERFACE cxx_std_20)
target_compile_options(duoscope_policy INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(duoscope_policy INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    $<$<CONFIG:Release>:QT_NO_DEBUG>)

if(DUOSCOPE_SANITIZE)
    target_compile_options(duoscope_policy INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(duoscope_policy INTERFACE -fsanitize=address,undefined)
endif()
