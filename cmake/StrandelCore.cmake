# strandel_juce: the JUCE modules the program uses, compiled once with the program's settings.
# strandel_core: every subsystem folder's sources; it links strandel_juce. Tests, benchmarks, the
# plug-in entry points and the build tools in resources/ link one or the other. The standalone
# shell (app/standalone) is built on JUCE's standalone wrapper and goes into the standalone target
# only.

include(StrandelPrecompiledHeaders)

set(STRANDEL_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_opengl
    juce::juce_gui_extra
    juce::juce_cryptography)

set(STRANDEL_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_ALSA=1
    JUCE_JACK=1)

# strandel_add_juce_library(<name> [EXCLUDE_FROM_ALL]): the modules as one static library.
# Consumers see the module headers and definitions without compiling the modules again.
function(strandel_add_juce_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name}
        PRIVATE
            ${STRANDEL_JUCE_MODULES}
        PUBLIC
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
            FLAC vorbisfile vorbisenc vorbis ogg
            Threads::Threads
            ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PUBLIC ${STRANDEL_JUCE_DEFINITIONS})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_compile_options(${name} PUBLIC -ffp-contract=off -fno-fast-math)
endfunction()

strandel_add_juce_library(strandel_juce)

set(STRANDEL_SOURCE_DIRS
    app engine modules/framework tracker/frontend tracker/modules render
    modules/notes modules/midi modules/synths modules/synths/engines modules/samplers modules/samplers/formats modules/effects
    modules/effects/convolution modules/effects/atk modules/looper ui ui/patches ui/rack ui/warnings ui/modulepages scanner dsp platform resources)

add_library(strandel_core STATIC)

foreach(dir IN LISTS STRANDEL_SOURCE_DIRS)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory("${dir}")
    elseif(EXISTS "${CMAKE_SOURCE_DIR}/${dir}")
        file(GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
        target_sources(strandel_core PRIVATE ${dir_sources})
    endif()
endforeach()
# The plug-in's entry points are compiled into the plug-in target only.
get_target_property(core_sources strandel_core SOURCES)
list(FILTER core_sources EXCLUDE REGEX "/app/PluginEntry\\.cpp$")
set_property(TARGET strandel_core PROPERTY SOURCES ${core_sources})

target_link_libraries(strandel_core
    PUBLIC
        strandel_juce
        juce::juce_recommended_lto_flags
        PkgConfig::FFTW3
        PkgConfig::ZSTD
        PkgConfig::SNDFILE
        PkgConfig::MPG123)

# Consumers see the include folders and definitions of what the core links (the resources' header
# among them).
target_include_directories(strandel_core
    PUBLIC "${CMAKE_SOURCE_DIR}"
    INTERFACE $<TARGET_PROPERTY:strandel_core,INCLUDE_DIRECTORIES>)
target_compile_definitions(strandel_core
    INTERFACE $<TARGET_PROPERTY:strandel_core,COMPILE_DEFINITIONS>)

target_compile_options(strandel_core PRIVATE -Wall -Wextra)
# The sources that include JUCE start from its parsed headers.
strandel_precompile_juce(strandel_core)

# The content server's address as the program starts (empty: nothing is fetched at start).
set(STRANDEL_CONTENT_SERVER "" CACHE STRING "Base address of the content server, such as https://host")
set_property(SOURCE "${CMAKE_SOURCE_DIR}/modules/framework/ContentServer.cpp" APPEND PROPERTY
    COMPILE_DEFINITIONS "STRANDEL_CONTENT_SERVER=\"${STRANDEL_CONTENT_SERVER}\"")

# A second build of strandel_core and its JUCE modules with a sanitizer (for example "thread"), for
# the tests that must run under it. Call it after every source folder has added its sources
# (tests/ does).
function(strandel_add_core_variant name sanitizer)
    strandel_add_juce_library(${name}_juce EXCLUDE_FROM_ALL)
    get_target_property(sources strandel_core SOURCES)
    get_target_property(libs strandel_core LINK_LIBRARIES)
    get_target_property(definitions strandel_core COMPILE_DEFINITIONS)
    get_target_property(options strandel_core COMPILE_OPTIONS)
    list(TRANSFORM libs REPLACE "^strandel_juce$" "${name}_juce")
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
    target_link_libraries(${name} PUBLIC ${libs})
    if(definitions)
        target_compile_definitions(${name} PRIVATE ${definitions})
    endif()
    target_include_directories(${name}
        PUBLIC "${CMAKE_SOURCE_DIR}"
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_compile_options(${name} PRIVATE ${options})
    # Line tables are all a sanitizer report needs; -O1 keeps the instrumented copy quick to build.
    foreach(target IN ITEMS ${name} ${name}_juce)
        target_compile_options(${target} PRIVATE -O1 -g1)
        target_compile_options(${target} PUBLIC -fsanitize=${sanitizer} -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=${sanitizer})
    endforeach()
    strandel_precompile_juce(${name})
endfunction()
