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
    modules/effects/convolution modules/effects/atk modules/looper modules/looper/livetrack modules/looper/chords modules/looper/track ui ui/patches ui/rack ui/warnings ui/modulepages scanner dsp platform resources)
list(APPEND STRANDEL_SOURCE_DIRS modules/effects/halvard)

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
        PkgConfig::MPG123
        PkgConfig::LIBAV)

# Consumers see the include folders and definitions of what the core links (the resources' header
# among them).
target_include_directories(strandel_core
    PUBLIC "${CMAKE_SOURCE_DIR}"
    INTERFACE $<TARGET_PROPERTY:strandel_core,INCLUDE_DIRECTORIES>)
target_compile_definitions(strandel_core
    INTERFACE $<TARGET_PROPERTY:strandel_core,COMPILE_DEFINITIONS>)

target_compile_options(strandel_core PRIVATE -Wall -Wextra)
# The tracker's front end analyses every hop on the audio thread: its loops are vectorised and its
# square roots and roundings inlined (neither option reorders a float operation, so the results are
# the same to the bit; nothing there reads errno).
file(GLOB tracker_frontend_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tracker/frontend/*.cpp")
set_property(SOURCE ${tracker_frontend_sources} APPEND PROPERTY COMPILE_OPTIONS -O3 -fno-math-errno)
# The Ripper's analysis and the host's raw sine voices run every block on the audio thread too
# (the voices start from the JUCE headers, which leave errno as it is).
set_property(SOURCE "${CMAKE_SOURCE_DIR}/modules/samplers/RipperAnalysis.cpp"
             APPEND PROPERTY COMPILE_OPTIONS -O3 -fno-math-errno)
set_property(SOURCE "${CMAKE_SOURCE_DIR}/modules/framework/RawVoiceBank.cpp" APPEND PROPERTY COMPILE_OPTIONS -O3)
# So do the model instruments' partial banks (eight-lane kernels, unrolled at -O3); their model
# reader's row scans are vectorised (a model of 54.7 million bytes is read as a module starts).
set_property(SOURCE "${CMAKE_SOURCE_DIR}/modules/synths/ROAMPartialGroups.cpp"
             "${CMAKE_SOURCE_DIR}/modules/synths/ParseModelRecords.cpp" APPEND PROPERTY COMPILE_OPTIONS -O3)
# The sources that include JUCE start from its parsed headers.
strandel_precompile_juce(strandel_core)

# The core's sources compile in batches (CMake's unity build): a batch of up to
# STRANDEL_CORE_UNITY_BATCH files of one folder loads the precompiled JUCE headers and parses our
# headers once, where most of a source's compile time went. A batch holds files of one folder
# only (so the sanitizer copy can still take a folder plain, and a touched file recompiles with
# its neighbours), and never mixes sources that reach JUCE with sources that do not.
# A source whose file-local names (anonymous namespaces, statics, `using namespace`, macros) meet
# those of another file in its batch breaks that batch's compile with a redefinition or an
# ambiguity: add the source to STRANDEL_CORE_UNITY_SKIP (path from the source root; it then
# compiles alone), or put its file-local helpers in a namespace named after the file.
# Off (-DSTRANDEL_UNITY_CORE=OFF), every source compiles alone: the rebuild after editing one
# source is then one file.
option(STRANDEL_UNITY_CORE "Compile the core's sources in batches of one folder" ON)
set(STRANDEL_CORE_UNITY_BATCH 8)
set(STRANDEL_CORE_UNITY_SKIP
    app/PatchWriter.cpp
    modules/framework/CodeModule.cpp
    modules/framework/VoderirFrameVoice.cpp
    modules/samplers/formats/SFZText.cpp
    modules/synths/JX10SynthModule.cpp
    modules/synths/WernerMoogModule.cpp
    modules/synths/engines/JX10.cpp
    modules/synths/engines/JX10Presets.cpp
    render/EditorShortcuts.cpp
    scanner/PluginScanner.cpp
    tracker/frontend/NonRealTimeFilter.cpp
    tracker/modules/FinalTracker2Module.cpp
    tracker/modules/FinalTracker3Chains.cpp
    tracker/modules/FinalTracker3Lattice.cpp
    tracker/modules/FinalTracker3Peaks.cpp
    tracker/modules/HarmonicChain.cpp
    tracker/modules/NoteSetSalience.cpp
    tracker/modules/Strandel2Panel.cpp
    ui/warnings/DownloadPluginWarningView.cpp
    tracker/modules/FinalTracker3Voices.cpp
    tracker/modules/HexGuitarModule.cpp
    modules/effects/halvard/SplitterVoiceRenderer.cpp
    modules/effects/halvard/ScriptedNHXEffect.cpp
    modules/effects/halvard/ScriptedVoiceRenderer.cpp
    )

# strandel_unity_core(<target>): <target>'s sources (the core's, or a subset) compile in batches
# named "<folder>_<j|p><n>": folder with "_" for "/", j for sources that reach JUCE, p for the others.
function(strandel_unity_core target)
    if(NOT STRANDEL_UNITY_CORE)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    foreach(src IN LISTS sources)
        if(NOT src MATCHES "[.]cpp$")
            continue()
        endif()
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
        if(rel IN_LIST STRANDEL_CORE_UNITY_SKIP)
            set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            continue()
        endif()
        get_filename_component(dir "${rel}" DIRECTORY)
        string(REPLACE "/" "_" group "${dir}")
        strandel_includes_juce("${src}" uses_juce)
        if(uses_juce)
            string(APPEND group "_j")
        else()
            string(APPEND group "_p")
        endif()
        string(MAKE_C_IDENTIFIER "count_${group}" counter)
        if(NOT DEFINED ${counter})
            set(${counter} 0)
        endif()
        math(EXPR batch "${${counter}} / ${STRANDEL_CORE_UNITY_BATCH}")
        math(EXPR ${counter} "${${counter}} + 1")
        set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}${batch}")
        # A batch of sources that never reach JUCE compiles without its precompiled headers.
        if(NOT uses_juce)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties("${binary_dir}/CMakeFiles/${target}.dir/Unity/unity_${group}${batch}_cxx.cxx"
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

strandel_unity_core(strandel_core)

# The content server's address as the program starts (empty: nothing is fetched at start).
set(STRANDEL_CONTENT_SERVER "" CACHE STRING "Base address of the content server, such as https://host")
set_property(SOURCE "${CMAKE_SOURCE_DIR}/modules/framework/ContentServer.cpp" APPEND PROPERTY
    COMPILE_DEFINITIONS "STRANDEL_CONTENT_SERVER=\"${STRANDEL_CONTENT_SERVER}\"")

# What a sanitizer copy of the core instruments: the JUCE modules and our folders whose code the
# concurrency tests run on more than one thread (threads, messages, value trees, MIDI buffers, the
# processor base, file readers on workers; the processor, engine, player, queues, module framework,
# tracker, effects, the MIDI input queues, the sampler's group loading and the patch settings'
# play-head copy, the note and looper modules the whole real-time rack runs). Graphics, windows,
# OpenGL, devices, JUCE's DSP and our other pages, renderer, scanner and the synth modules are not
# what those tests check, so the copy links them as strandel_juce and strandel_core have them.
# Folders added later are instrumented unless they are listed here.
set(STRANDEL_VARIANT_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_audio_processors)
set(STRANDEL_VARIANT_PLAIN_DIRS
    render ui ui/rack ui/warnings ui/modulepages scanner
    modules/synths modules/synths/engines)

# strandel_add_core_variant(<name> <sanitizer>): a copy of strandel_core built with a sanitizer
# (for example "thread") for the tests that must run under it; call it after every source folder
# has added its sources (tests/ does). <name> is an interface target: its programs link the
# instrumented sources' objects themselves, ahead of every library, so that where a header's
# inline code is compiled both ways the instrumented copy is the one they run; then the plain
# folders' objects of strandel_core, the instrumented JUCE modules, and strandel_juce for the rest.
function(strandel_add_core_variant name sanitizer)
    add_library(${name}_juce STATIC EXCLUDE_FROM_ALL)
    foreach(module IN LISTS STRANDEL_VARIANT_JUCE_MODULES)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        target_sources(${name}_juce PRIVATE ${module_sources})
    endforeach()
    target_link_libraries(${name}_juce PUBLIC strandel_juce)

    get_target_property(sources strandel_core SOURCES)
    get_target_property(libs strandel_core LINK_LIBRARIES)
    get_target_property(definitions strandel_core COMPILE_DEFINITIONS)
    get_target_property(options strandel_core COMPILE_OPTIONS)
    list(TRANSFORM libs REPLACE "^strandel_juce$" "${name}_juce")
    list(JOIN STRANDEL_VARIANT_PLAIN_DIRS "|" plain_pattern)
    set(instrumented)
    foreach(src IN LISTS sources)
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
        get_filename_component(dir "${rel}" DIRECTORY)
        if(NOT dir IN_LIST STRANDEL_VARIANT_PLAIN_DIRS)
            list(APPEND instrumented "${src}")
        endif()
    endforeach()

    add_library(${name}_objects OBJECT EXCLUDE_FROM_ALL ${instrumented})
    target_link_libraries(${name}_objects PUBLIC ${libs})
    if(definitions)
        target_compile_definitions(${name}_objects PRIVATE ${definitions})
    endif()
    target_include_directories(${name}_objects
        PUBLIC "${CMAKE_SOURCE_DIR}"
        INTERFACE $<TARGET_PROPERTY:${name}_objects,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}_objects INTERFACE $<TARGET_PROPERTY:${name}_objects,COMPILE_DEFINITIONS>)
    target_compile_options(${name}_objects PRIVATE ${options})

    # The plain folders' objects: their sources compiled alone, and their batches.
    string(REPLACE "/" "_" plain_groups "${plain_pattern}")
    add_library(${name}_plain STATIC EXCLUDE_FROM_ALL
        "$<FILTER:$<TARGET_OBJECTS:strandel_core>,INCLUDE,strandel_core[.]dir/([.]/)?((${plain_pattern})/[^/]+|Unity/unity_(${plain_groups})_[jp][0-9]+_cxx[.]cxx)[.]o>")
    set_target_properties(${name}_plain PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${name}_plain PUBLIC ${libs})

    add_library(${name} INTERFACE)
    target_sources(${name} INTERFACE $<TARGET_OBJECTS:${name}_objects>)
    target_link_libraries(${name} INTERFACE ${name}_objects ${name}_plain)
    # Line tables are all a sanitizer report needs; -O1 keeps the instrumented copy quick to build.
    # JUCE's copy, which the tests drive but do not probe, compiles at -O0: in half the time.
    target_compile_options(${name}_objects PRIVATE -O1 -g1)
    target_compile_options(${name}_juce PRIVATE -O0 -g1)
    foreach(target IN ITEMS ${name}_objects ${name}_juce)
        target_compile_options(${target} PUBLIC -fsanitize=${sanitizer} -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=${sanitizer})
    endforeach()
    strandel_precompile_juce(${name}_objects)
    strandel_unity_core(${name}_objects)
endfunction()
