# A library's exports written once, in an export list, and what the build makes of it: the
# module-definition (.def) file of the Windows DLL, the version script of the host library,
# and the names the export-table tests expect.
#
# An export list (abi/*.exports) has one export a line:
#
#   NAME BYTES [@ORDINAL [NONAME]] [JNI]
#
#   NAME      the C name of the function
#   BYTES     the bytes of its arguments on 32-bit x86: every export is __stdcall there, which
#             MinGW names NAME@BYTES
#   @ORDINAL  its ordinal in the DLL; NONAME: by that ordinal only, with no name
#   JNI       a Java native: the 32-bit DLL exports it only as _NAME@BYTES, the decorated name
#             a 32-bit JVM looks up (every other export goes out under its plain NAME)
#
# and two other kinds of line:
#
#   library FILE   the DLL's module name (Kinect10.dll), required once the includes are read
#   include LIST   the exports of another list, relative to this one, at this place
#
# '#' starts a comment. Lists are read at configure time; editing one reconfigures.

# Reads LIST and the lists it includes. Sets <prefix>_ENTRIES (one "NAME|BYTES|ORDINAL|NONAME|JNI"
# a function, ORDINAL "-" where there is none, NONAME and JNI 0 or 1) and <prefix>_LIBRARY.
function(torvexa_read_exports list prefix)
  set(entries)
  set(library)
  _torvexa_read_export_list(${list} entries library "")
  if(NOT library)
    message(FATAL_ERROR "${list}: no library line (in it or in a list it includes)")
  endif()
  set(names)
  set(ordinals)
  foreach(entry ${entries})
    _torvexa_unpack_export(${entry})
    if(name IN_LIST names)
      message(FATAL_ERROR "${list}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    if(NOT ordinal STREQUAL "-")
      if(ordinal IN_LIST ordinals)
        message(FATAL_ERROR "${list}: ordinal ${ordinal} is given twice")
      endif()
      list(APPEND ordinals ${ordinal})
    endif()
  endforeach()
  set(${prefix}_ENTRIES ${entries} PARENT_SCOPE)
  set(${prefix}_LIBRARY ${library} PARENT_SCOPE)
endfunction()

# Sets name, bytes, ordinal, noname and jni from one of the entries of torvexa_read_exports.
macro(_torvexa_unpack_export entry)
  string(REPLACE "|" ";" _export_fields "${entry}")
  list(GET _export_fields 0 name)
  list(GET _export_fields 1 bytes)
  list(GET _export_fields 2 ordinal)
  list(GET _export_fields 3 noname)
  list(GET _export_fields 4 jni)
endmacro()

function(_torvexa_read_export_list list entries_var library_var reading)
  get_filename_component(list ${list} ABSOLUTE)
  if(list IN_LIST reading)
    message(FATAL_ERROR "${list} includes itself")
  endif()
  list(APPEND reading ${list})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  get_filename_component(folder ${list} DIRECTORY)
  set(entries ${${entries_var}})
  set(library ${${library_var}})
  file(STRINGS ${list} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(LENGTH fields count)
    if(count EQUAL 0)
      continue()
    endif()
    set(where "${list}:${number}")
    list(GET fields 0 first)
    if(first STREQUAL "include" OR first STREQUAL "library")
      if(NOT count EQUAL 2)
        message(FATAL_ERROR "${where}: '${first}' takes one file")
      endif()
      list(GET fields 1 file)
      if(first STREQUAL "include")
        if(NOT EXISTS ${folder}/${file})
          message(FATAL_ERROR "${where}: there is no list ${folder}/${file}")
        endif()
        _torvexa_read_export_list(${folder}/${file} entries library "${reading}")
      elseif(library AND NOT library STREQUAL file)
        message(FATAL_ERROR "${where}: library ${file}, but ${library} before")
      else()
        set(library ${file})
      endif()
      continue()
    endif()
    if(count LESS 2)
      message(FATAL_ERROR "${where}: NAME BYTES [@ORDINAL [NONAME]] [JNI] expected")
    endif()
    list(GET fields 1 bytes)
    if(NOT first MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${where}: '${first}' is not a C name")
    endif()
    if(NOT bytes MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${where}: '${bytes}' is not a count of bytes")
    endif()
    math(EXPR slack "${bytes} % 4")
    if(NOT slack EQUAL 0)
      message(FATAL_ERROR "${where}: ${bytes} bytes: 32-bit arguments take whole 4-byte slots")
    endif()
    set(ordinal "-")
    set(noname 0)
    set(jni 0)
    set(rest ${fields})
    list(REMOVE_AT rest 0 1)
    foreach(field IN LISTS rest)
      if(field MATCHES "^@([0-9]+)$" AND ordinal STREQUAL "-")
        set(ordinal ${CMAKE_MATCH_1})
      elseif(field STREQUAL "NONAME" AND NOT ordinal STREQUAL "-" AND NOT noname)
        set(noname 1)
      elseif(field STREQUAL "JNI" AND NOT jni)
        set(jni 1)
      else()
        message(FATAL_ERROR "${where}: '${field}' is out of place")
      endif()
    endforeach()
    if(jni AND NOT ordinal STREQUAL "-")
      message(FATAL_ERROR "${where}: a Java native is looked up by name, not by ordinal")
    endif()
    list(APPEND entries "${first}|${bytes}|${ordinal}|${noname}|${jni}")
  endforeach()
  set(${entries_var} ${entries} PARENT_SCOPE)
  set(${library_var} ${library} PARENT_SCOPE)
endfunction()

# Writes a file made from LIST: a first line that says so, in a comment opened by OPEN and
# closed by CLOSE, then TEXT. Only when that differs from the file, so that a reconfigure
# relinks nothing.
function(_torvexa_write_made_from list open close text file)
  file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${list})
  set(text "${open} Made by the build from ${source} (cmake/Exports.cmake): change that list, not this file.${close}\n${text}")
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

# Writes the module-definition file of LIST for a DLL of this build's width (x86-64, or x86
# with its stdcall names) to OUTPUT.
function(torvexa_module_definition list output)
  torvexa_read_exports(${list} exports)
  set(text "LIBRARY ${exports_LIBRARY}\nEXPORTS\n")
  foreach(entry ${exports_ENTRIES})
    _torvexa_unpack_export(${entry})
    set(tail "")
    if(NOT ordinal STREQUAL "-")
      set(tail " @${ordinal}")
      if(noname)
        string(APPEND tail " NONAME")
      endif()
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(line "${name}${tail}")
    elseif(jni)
      set(line "_${name}@${bytes} = ${name}@${bytes}")
    elseif(noname)
      # No name goes out, so the symbol is given as the compiler names it.
      set(line "${name}@${bytes}${tail}")
    else()
      # The plain name, so that GetProcAddress(module, "NAME") finds it.
      set(line "${name} = ${name}@${bytes}${tail}")
    endif()
    string(APPEND text "    ${line}\n")
  endforeach()
  _torvexa_write_made_from(${list} ";" "" "${text}" ${output})
endfunction()

# Writes the version script of LIST for a host library to OUTPUT: its names, nothing else.
function(torvexa_version_script list output)
  torvexa_read_exports(${list} exports)
  set(text "{\n  global:\n")
  foreach(entry ${exports_ENTRIES})
    _torvexa_unpack_export(${entry})
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  _torvexa_write_made_from(${list} "/*" " */" "${text}" ${output})
endfunction()

# torvexa_exports(TARGET LIST [WINDOWS_32_BIT_ONLY])
#
# LIST decides TARGET's exports: on Windows through a .def file made from it, on the host
# through a version script. With WINDOWS_32_BIT_ONLY only the 32-bit DLL gets the .def file
# (where JNIEXPORT is empty and the .def alone gives the decorated names); elsewhere the
# target's own visibility decides, and the list only feeds the checks.
#
# Either way TARGET gets two properties for the export-table tests:
#   TORVEXA_NAMED_EXPORTS   what goes out by name on Windows, as check-runtime-tables.sh and
#                           check-dll-tables.sh take it: NAME, or NAME@BYTES for a Java native
#   TORVEXA_HOST_EXPORTS    every NAME, as a host library's dynamic symbol table has it
function(torvexa_exports target list)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WINDOWS_32_BIT_ONLY" "" "")
  get_filename_component(list ${list} ABSOLUTE)
  torvexa_read_exports(${list} exports)
  set(named)
  set(host)
  foreach(entry ${exports_ENTRIES})
    _torvexa_unpack_export(${entry})
    list(APPEND host ${name})
    if(jni)
      list(APPEND named ${name}@${bytes})
    elseif(NOT noname)
      list(APPEND named ${name})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    TORVEXA_NAMED_EXPORTS "${named}"
    TORVEXA_HOST_EXPORTS "${host}")

  if(WIN32)
    if(arg_WINDOWS_32_BIT_ONLY AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      return()
    endif()
    # Nothing may be marked dllexport beside it: that would add names of its own.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.def)
    torvexa_module_definition(${list} ${def})
    target_sources(${target} PRIVATE ${def})
  elseif(NOT arg_WINDOWS_32_BIT_ONLY)
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.map)
    torvexa_version_script(${list} ${map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
