# Packaged files (fonts, pictures, sounds) go into a library without passing through the C++ compiler: rcc
# writes them as one binary bundle, the assembler copies the bundle into read-only data (.incbin), and a
# small generated source registers it when the library loads. Compiling the bundle as generated C++ arrays
# cost tens of megabytes of source on every clean build.
#
#   quorvane_embed_resources(<target> <name> BASE <dir> FILES <files relative to BASE>...)
# The files are reachable as ":/<path relative to BASE>".
set(QUORVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quorvane_embed_resources target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BASE" "FILES")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/.embedded)
  set(entries "")
  set(inputs "")
  foreach(file IN LISTS arg_FILES)
    string(APPEND entries "    <file alias=\"${file}\">${arg_BASE}/${file}</file>\n")
    list(APPEND inputs ${arg_BASE}/${file})
  endforeach()
  # Written only when the list changed, so rcc runs again only when it must.
  file(CONFIGURE OUTPUT ${work}/${name}.qrc
       CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${entries}  </qresource>\n</RCC>\n" @ONLY)
  add_custom_command(
    OUTPUT ${work}/${name}.rcc
    COMMAND Qt6::rcc --binary --name ${name} --output ${work}/${name}.rcc ${work}/${name}.qrc
    DEPENDS ${work}/${name}.qrc ${inputs} Qt6::rcc
    COMMENT "Bundling resources ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${work}/embed_${name}.cpp
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${work}/${name}.rcc -DNAME=${name} -DOUTPUT=${work}/embed_${name}.cpp -P
            ${QUORVANE_EMBED_SCRIPT}
    DEPENDS ${work}/${name}.rcc ${QUORVANE_EMBED_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${work}/embed_${name}.cpp)
  set_source_files_properties(${work}/embed_${name}.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON
                                                                   SKIP_AUTOUIC ON SKIP_UNITY_BUILD_INCLUSION ON
                                                                   GENERATED ON)
endfunction()

# Script mode: writes the source that carries one bundle. The bundle's hash is part of the source, so a
# compiler cache never answers an older bundle for a new one.
if(CMAKE_SCRIPT_MODE_FILE AND BUNDLE)
  file(SHA256 ${BUNDLE} hash)
  set(symbol quorvane_bundle_${NAME})
  file(WRITE ${OUTPUT}.tmp
"// Generated from ${NAME}.rcc (sha256 ${hash}); do not edit.
#include <QResource>

asm(\".section .rodata\\n\"
    \".balign 16\\n\"
    \".globl ${symbol}\\n\"
    \".hidden ${symbol}\\n\"
    \"${symbol}:\\n\"
    \".incbin \\\"${BUNDLE}\\\"\\n\"
    \".byte 0\\n\"
    \".previous\\n\");

extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char ${symbol}[];

namespace {
const bool registered = QResource::registerResource(${symbol});
}
")
  file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.tmp)
endif()
