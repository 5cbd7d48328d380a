# Small programs built from a few sources without JUCE, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and their libFuzzer twins (clang only). Their CTest runs carry the
# label "sanitize".

set(STRANDEL_ASAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
find_program(STRANDEL_CLANGXX NAMES clang++ clang++-14)

# The module base and what it draws and reads with: enough for a built-in module built alone.
set(STRANDEL_MODULE_BASE_SOURCES
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirModule.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirModuleParameterText.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirModuleWidgets.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/ModuleWidgets.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/Scroller.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/SlotMachineSelector.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/ReleaseTime.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/GlobalFPS.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/ModulationDesc.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/ModulationVoiceEvaluation.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/SharedPlayHeadInfo.cpp"
    "${CMAKE_SOURCE_DIR}/engine/PlayHeadRecord.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/AudioValueEdit.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirFrame.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirFrameVoice.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/VoderirFrameVoiceVector.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/HarmonicMeasurement.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/NoteConversions.cpp"
    "${CMAKE_SOURCE_DIR}/modules/framework/NextVoiceId.cpp"
    "${CMAKE_SOURCE_DIR}/app/ByteBuffer.cpp"
    "${CMAKE_SOURCE_DIR}/app/TreeTextNode.cpp"
    "${CMAKE_SOURCE_DIR}/app/TreeTextReader.cpp"
    "${CMAKE_SOURCE_DIR}/render/MouseState.cpp"
    "${CMAKE_SOURCE_DIR}/render/Sprite.cpp"
    "${CMAKE_SOURCE_DIR}/render/CanvasColor.cpp"
    "${CMAKE_SOURCE_DIR}/render/DrawCommandList.cpp"
    "${CMAKE_SOURCE_DIR}/render/DrawCommandRecords.cpp"
    "${CMAKE_SOURCE_DIR}/engine/SignalBuffer.cpp"
    "${CMAKE_SOURCE_DIR}/engine/SignalPayloadPool.cpp"
)

set(STRANDEL_ASAN_COMPILE_OPTIONS ${STRANDEL_ASAN_FLAGS} -O1 -g1 -Wall -Wextra -ffp-contract=off)

# The programs that instrument a few of the core's sources and link strandel_core for the rest
# start those sources from one precompiled copy of JUCE's headers, made with their flags
# (position-independent executable code, as their sources compile).
if(STRANDEL_PRECOMPILED_HEADERS AND NOT TARGET strandel_asan_pch)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/asan_pch.cpp" CONTENT "// Makes the sanitizer programs' precompiled headers.\n")
    add_library(strandel_asan_pch OBJECT "${CMAKE_BINARY_DIR}/asan_pch.cpp")
    set_target_properties(strandel_asan_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(strandel_asan_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${STRANDEL_ASAN_COMPILE_OPTIONS})
    target_link_libraries(strandel_asan_pch PRIVATE strandel_core)
    target_precompile_headers(strandel_asan_pch PRIVATE ${STRANDEL_PCH_JUCE_HEADERS})
endif()

# strandel_add_asan_program(<name> SOURCES <files…> [LIBRARIES <targets…>])
function(strandel_add_asan_program name)
    cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
    target_compile_options(${name} PRIVATE ${STRANDEL_ASAN_COMPILE_OPTIONS})
    target_link_options(${name} PRIVATE ${STRANDEL_ASAN_FLAGS})
    if(P_LIBRARIES)
        target_link_libraries(${name} PRIVATE ${P_LIBRARIES})
    endif()
    if("strandel_core" IN_LIST P_LIBRARIES)
        strandel_precompile_juce(${name} REUSE_FROM strandel_asan_pch)
        # The program's instrumented copies of core sources replace the core's own only where the
        # core holds each of them in an object of its own: a batch holding one of them would
        # define it twice at the link.
        foreach(src IN LISTS P_SOURCES)
            get_filename_component(path "${src}" ABSOLUTE)
            set_source_files_properties("${path}" TARGET_DIRECTORY strandel_core PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
    endif()
endfunction()

# strandel_juce_formats_asan: JUCE's audio-file modules (juce_core, juce_audio_basics,
# juce_audio_formats), the MP3 reader on libmpg123 and the CAF reader on libsndfile under the sanitizers, compiled once for the
# reader programs that fuzz them. JUCE's readers parse the hostile bytes too, so they are
# instrumented as well.
if(NOT TARGET strandel_juce_formats_asan)
    add_library(strandel_juce_formats_asan STATIC "${CMAKE_SOURCE_DIR}/modules/framework/Mpg123AudioFormat.cpp"
        "${CMAKE_SOURCE_DIR}/modules/framework/SndfileAudioReader.cpp")
    target_include_directories(strandel_juce_formats_asan PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(strandel_juce_formats_asan
        PRIVATE juce::juce_audio_formats
        PUBLIC PkgConfig::MPG123 PkgConfig::SNDFILE FLAC vorbisfile vorbisenc vorbis ogg Threads::Threads ${CMAKE_DL_LIBS})
    target_compile_definitions(strandel_juce_formats_asan PUBLIC
        JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1 JUCE_USE_MP3AUDIOFORMAT=0 JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1 JUCE_DISPLAY_SPLASH_SCREEN=0)
    target_include_directories(strandel_juce_formats_asan
        INTERFACE $<TARGET_PROPERTY:strandel_juce_formats_asan,INCLUDE_DIRECTORIES>)
    # -O0: JUCE's format code compiles in half the time, and the sanitizers check it as fully.
    target_compile_options(strandel_juce_formats_asan PRIVATE ${STRANDEL_ASAN_FLAGS} -O0 -g1 -ffp-contract=off)
    target_link_options(strandel_juce_formats_asan INTERFACE ${STRANDEL_ASAN_FLAGS})
    # JUCE's FLAC reader shifts negative samples left (well defined since C++20); that check only,
    # and only in JUCE's format code.
    get_target_property(juce_formats_sources juce::juce_audio_formats INTERFACE_SOURCES)
    list(FILTER juce_formats_sources INCLUDE REGEX "juce_audio_formats\\.cpp$")
    set_source_files_properties(${juce_formats_sources} TARGET_DIRECTORY strandel_juce_formats_asan
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
endif()

# strandel_module_base_asan: the module base sources under the sanitizers, compiled once for the
# programs that build a built-in module alone (libFuzzer twins compile them with clang).
if(NOT TARGET strandel_module_base_asan)
    add_library(strandel_module_base_asan OBJECT ${STRANDEL_MODULE_BASE_SOURCES})
    target_include_directories(strandel_module_base_asan PRIVATE "${CMAKE_SOURCE_DIR}")
    target_compile_options(strandel_module_base_asan PRIVATE ${STRANDEL_ASAN_COMPILE_OPTIONS})
endif()

# strandel_add_libfuzzer(<name> SOURCES <files…> DEPENDS <files…> CORPUS <dir> TIMEOUT <s>
#                        [LINK_FLAGS <flags…>] [FUZZ_ARGS <libFuzzer options…>])
# Builds the sources with -DSTRANDEL_LIBFUZZER and runs a short seeded burst; new inputs go into
# a fresh folder of the target's own in the build tree, so the corpus stays as it is and targets
# of one folder can run in parallel.
function(strandel_add_libfuzzer name)
    cmake_parse_arguments(F "" "CORPUS;TIMEOUT" "SOURCES;DEPENDS;LINK_FLAGS;FUZZ_ARGS" ${ARGN})
    if(NOT STRANDEL_CLANGXX)
        return()
    endif()
    set(fuzzer "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    add_custom_command(
        OUTPUT "${fuzzer}"
        COMMAND "${STRANDEL_CLANGXX}" -std=c++17 -O1 -g1 -ffp-contract=off -fsanitize=fuzzer,address,undefined
                -DSTRANDEL_LIBFUZZER -I "${CMAKE_SOURCE_DIR}" -I "${CMAKE_SOURCE_DIR}/tests"
                ${F_SOURCES} ${F_LINK_FLAGS} -o "${fuzzer}"
        DEPENDS ${F_SOURCES} ${F_DEPENDS}
        COMMENT "Building the ${name} libFuzzer target")
    add_custom_target(${name}_build ALL DEPENDS "${fuzzer}")
    string(REPLACE ";" " " fuzz_args "${F_FUZZ_ARGS}")
    add_test(NAME ${name}
        COMMAND sh -c "rm -rf found_${name} && mkdir found_${name} && exec \"$0\" -seed=1 ${fuzz_args} found_${name} \"$1\""
                "${fuzzer}" "${F_CORPUS}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES LABELS sanitize TIMEOUT ${F_TIMEOUT})
endfunction()

# strandel_add_tsan_test(<name> [ARGS <arguments…>] [ENVIRONMENT <text>])
# Runs the ThreadSanitizer program <name> (label "sanitize"). ThreadSanitizer cannot map its shadow
# memory on kernels with high address-space randomisation, so it runs without it where it can.
find_program(STRANDEL_SETARCH setarch)
function(strandel_add_tsan_test name)
    cmake_parse_arguments(T "" "ENVIRONMENT" "ARGS" ${ARGN})
    if(STRANDEL_SETARCH)
        add_test(NAME ${name}
            COMMAND "${STRANDEL_SETARCH}" "${CMAKE_SYSTEM_PROCESSOR}" -R $<TARGET_FILE:${name}> ${T_ARGS})
    else()
        add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    endif()
    if(NOT T_ENVIRONMENT)
        set(T_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS sanitize TIMEOUT 300 ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()

# strandel_add_tsan_program(<name> SOURCES <files…>): a few sources built alone under
# ThreadSanitizer with GoogleTest's main, and its test.
function(strandel_add_tsan_program name)
    cmake_parse_arguments(P "" "" "SOURCES" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE -Wall -Wextra -O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=thread)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
    strandel_add_tsan_test(${name})
endfunction()
