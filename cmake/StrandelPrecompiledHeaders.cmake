# Precompiled JUCE headers. Parsing JUCE's module headers is most of the compile time of a source
# that includes them, so those sources start from one parsed copy per set of flags. Sources that
# never reach JUCE compile as they are: loading the large parsed copy would cost them more than
# their whole compile. Our own headers stay out of it, so touching one of them still rebuilds only
# the sources that include it.

# Off, every source parses its headers itself: builds then take the compiler cache's results from
# other checkouts of the same sources, which a precompiled copy, made per build folder, prevents.
option(STRANDEL_PRECOMPILED_HEADERS "Compile the sources that include JUCE from precompiled JUCE headers" ON)

# The headers most JUCE users among the sources reach; the rest (OpenGL, DSP) parse where used.
set(STRANDEL_PCH_JUCE_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h>)

# strandel_includes_juce(<file> <out>): TRUE when <file>, or one of our headers it includes at any
# depth, includes a JUCE module header. Quoted includes are looked up beside the file, then from
# the source root and from tests/, as the targets' include folders do. Results are kept for the
# whole configure run.
function(strandel_includes_juce file out)
    get_property(known GLOBAL PROPERTY "STRANDEL_JUCE_SCAN:${file}" SET)
    if(known)
        get_property(result GLOBAL PROPERTY "STRANDEL_JUCE_SCAN:${file}")
        set(${out} ${result} PARENT_SCOPE)
        return()
    endif()
    # Marked first, so that headers that include each other end the walk.
    set_property(GLOBAL PROPERTY "STRANDEL_JUCE_SCAN:${file}" FALSE)
    set(result FALSE)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(dir "${file}" DIRECTORY)
    foreach(line IN LISTS includes)
        if(line MATCHES "<juce_")
            set(result TRUE)
        elseif(line MATCHES "\"([^\"]+)\"")
            foreach(base IN ITEMS "${dir}" "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
                if(EXISTS "${base}/${CMAKE_MATCH_1}")
                    strandel_includes_juce("${base}/${CMAKE_MATCH_1}" result)
                    break()
                endif()
            endforeach()
        endif()
        if(result)
            break()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY "STRANDEL_JUCE_SCAN:${file}" ${result})
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# strandel_skip_pch_without_juce(<target>): the sources of <target> that do not reach JUCE compile
# without its precompiled header.
function(strandel_skip_pch_without_juce target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(plain)
    foreach(src IN LISTS sources)
        get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
        if(path MATCHES "\\.(c|cc|cpp|cxx)$" AND EXISTS "${path}")
            strandel_includes_juce("${path}" uses_juce)
            if(NOT uses_juce)
                list(APPEND plain "${path}")
            endif()
        endif()
    endforeach()
    if(plain)
        set_source_files_properties(${plain} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# strandel_precompile_juce(<target> [HEADERS <more headers…>] [REUSE_FROM <other>])
# <target> builds its own precompiled JUCE headers (and HEADERS), or takes those of <other>, which
# must have been made with the same flags and headers.
function(strandel_precompile_juce target)
    if(NOT STRANDEL_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(P "" "REUSE_FROM" "HEADERS" ${ARGN})
    if(P_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${STRANDEL_PCH_JUCE_HEADERS} ${P_HEADERS})
    endif()
    # A parsed copy that does not fit the flags would be ignored in silence, and the time lost.
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
    strandel_skip_pch_without_juce(${target})
endfunction()
