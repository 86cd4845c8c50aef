# Fails when a source under SOURCE_DIR includes a file by a relative path ("../scene/ZibScene.h"): such
# an include reaches past the layer's own include directories, so it would build whatever it names.
# Headers are named from their folder instead ("scene/ZibScene.h").
#   cmake -DSOURCE_DIR=<folder> -P cmake/CheckIncludes.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckIncludes: set SOURCE_DIR")
endif()
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(found "")
foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(STRIP "${line}" line)
        list(APPEND found "${name}: ${line}")
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "Relative includes (name the header from its folder, e.g. \"scene/ZibScene.h\"):\n  ${text}")
endif()
