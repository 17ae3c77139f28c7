# Turns every file under the content folders into a C++ table {relative path,
# bytes}, so that `trove init` carries the installation content inside the
# binary. Two folders: the repository's install/ and the folder of content
# generated at build time (help pages, default addendum texts). A path that
# both hold is an error, so that neither silently hides the other.
# Called in script mode:
#   cmake -DSRC=<dir> [-DGENERATED=<dir>] -DOUT=<file.cpp> -P EmbedFiles.cmake
set(folders ${SRC})
if(GENERATED)
  list(APPEND folders ${GENERATED})
endif()
set(entries "")
foreach(dir ${folders})
  file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/*)
  foreach(f ${files})
    if(f MATCHES "(^|/)README" OR f MATCHES "~$" OR f MATCHES "\\.tmp$")
      continue()
    endif()
    if(DEFINED origin_${f})
      message(FATAL_ERROR "${f} is in both ${origin_${f}} and ${dir}")
    endif()
    set(origin_${f} ${dir})
    list(APPEND entries ${f})
  endforeach()
endforeach()
list(SORT entries)
set(body "// Generated from the installation content folders; do not edit.\n#include \"launcher/install_content.h\"\n\nnamespace launcher {\nnamespace {\n")
set(table "")
set(i 0)
foreach(f ${entries})
  file(READ ${origin_${f}}/${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR n "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kData${i}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${f}\", std::string_view(kData${i}, ${n})},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::vector<ContentFile>& install_content() {\n  static const std::vector<ContentFile> files = {\n${table}  };\n  return files;\n}\n\n}  // namespace launcher\n")
file(WRITE ${OUT}.tmp "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
# Newer than its inputs even when nothing changed, or the build would run
# this again every time (a regenerated help file has a new time).
file(TOUCH ${OUT})
