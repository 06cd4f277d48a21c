# What cmake/Exports.cmake makes of an export list, on any host and for both Windows widths:
# the simulated runtime's .def files and version script against their text written out by
# hand, and lists with a mistake, each of which must stop the configure with its reason.
#
# Usage: cmake -DSOURCE=REPOSITORY -DWORK=FOLDER -P export-lists.cmake
# (with -DREAD=LIST it only reads LIST: one malformed case, in a process of its own)
cmake_minimum_required(VERSION 3.25)
set(PROJECT_SOURCE_DIR ${SOURCE})
include(${SOURCE}/cmake/Exports.cmake)
if(DEFINED READ)
  torvexa_read_exports(${READ} exports)
  return()
endif()

file(MAKE_DIRECTORY ${WORK})

# The file's text after the line that says where it comes from.
function(expect_made file expected what)
  file(READ ${file} text)
  string(FIND "${text}" "\n" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${text}" ${end} -1 text)
  if(NOT text STREQUAL expected)
    message(SEND_ERROR "${what}:\n${text}\nexpected:\n${expected}")
  endif()
endfunction()

set(list ${SOURCE}/abi/SimulatedRuntime.exports)

set(CMAKE_SIZEOF_VOID_P 8)
torvexa_module_definition(${list} ${WORK}/x86_64.def)
expect_made(${WORK}/x86_64.def "LIBRARY Kinect10.dll
EXPORTS
    getSensorCount @5 NONAME
    createSensorByIndex @6 NONAME
    simulatorConfigure
    simulatorCallLog
    simulatorClearCallLog
    simulatorDeliver
    simulatorRenderFrame
    simulatorLatencies
    simulatorRuntimeVersion
    simulatorPlayback
    Java_torvexa_Simulator_nativeConfigure
    Java_torvexa_Simulator_nativePlayback
    Java_torvexa_Simulator_nativeDeliver
" "the 64-bit .def file")

set(CMAKE_SIZEOF_VOID_P 4)
torvexa_module_definition(${list} ${WORK}/i686.def)
expect_made(${WORK}/i686.def "LIBRARY Kinect10.dll
EXPORTS
    getSensorCount@4 @5 NONAME
    createSensorByIndex@8 @6 NONAME
    simulatorConfigure = simulatorConfigure@4
    simulatorCallLog = simulatorCallLog@8
    simulatorClearCallLog = simulatorClearCallLog@0
    simulatorDeliver = simulatorDeliver@8
    simulatorRenderFrame = simulatorRenderFrame@16
    simulatorLatencies = simulatorLatencies@16
    simulatorRuntimeVersion = simulatorRuntimeVersion@4
    simulatorPlayback = simulatorPlayback@20
    _Java_torvexa_Simulator_nativeConfigure@12 = Java_torvexa_Simulator_nativeConfigure@12
    _Java_torvexa_Simulator_nativePlayback@24 = Java_torvexa_Simulator_nativePlayback@24
    _Java_torvexa_Simulator_nativeDeliver@12 = Java_torvexa_Simulator_nativeDeliver@12
" "the 32-bit .def file")

torvexa_version_script(${list} ${WORK}/host.map)
expect_made(${WORK}/host.map "{
  global:
    getSensorCount;
    createSensorByIndex;
    simulatorConfigure;
    simulatorCallLog;
    simulatorClearCallLog;
    simulatorDeliver;
    simulatorRenderFrame;
    simulatorLatencies;
    simulatorRuntimeVersion;
    simulatorPlayback;
    Java_torvexa_Simulator_nativeConfigure;
    Java_torvexa_Simulator_nativePlayback;
    Java_torvexa_Simulator_nativeDeliver;
  local:
    *;
};
" "the version script")

# Each case: a line after "library Kinect10.dll" and the runtime's own two functions, and
# the reason the configure must stop with.
set(cases
  "foo 3|whole 4-byte slots"
  "foo x|not a count of bytes"
  "9foo 4|not a C name"
  "foo|NAME BYTES"
  "foo 4 NONAME|'NONAME' is out of place"
  "foo 4 @7 @8|'@8' is out of place"
  "foo 4 JNI JNI|'JNI' is out of place"
  "foo 4 @7 JNI|looked up by name, not by ordinal"
  "foo 4 @5|ordinal 5 is given twice"
  "getSensorCount 4|getSensorCount is listed twice"
  "library Other.dll|library Other.dll, but Kinect10.dll before"
  "include|takes one file"
  "include missing.exports|there is no list"
  "include case.exports|includes itself")
# Reads a list of TEXT in a process of its own: its exit status and what it said, on one line.
function(read_case text)
  file(WRITE ${WORK}/case.exports "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DREAD=${WORK}/case.exports
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  set(result ${result} PARENT_SCOPE)
  set(error "${error}" PARENT_SCOPE)
endfunction()

file(COPY ${SOURCE}/abi/Kinect10.exports DESTINATION ${WORK})
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 line)
  list(GET case 1 reason)
  read_case("library Kinect10.dll\ninclude Kinect10.exports\n${line}\n")
  if(result EQUAL 0)
    message(SEND_ERROR "'${line}' is taken")
  elseif(NOT error MATCHES "case.exports(:3)?:? [^\n]*${reason}")
    message(SEND_ERROR "'${line}' is refused, but not because '${reason}': ${error}")
  endif()
endforeach()

read_case("getSensorCount 4 @5 NONAME\n")
if(result EQUAL 0 OR NOT error MATCHES "no library line")
  message(SEND_ERROR "a list without a library line is taken: ${error}")
endif()
