# The dynamic loader looks up every symbol a library needs along one list of all loaded
# libraries, in the order the program names them and then breadth first through theirs. The
# FFmpeg libraries bring some 180 libraries with them, and several of those bind thousands of
# their own symbols from deep in that list (an OpenGL loader, a crypto library, linear algebra):
# each such lookup walks past a hundred libraries first. That walk was about a third of the
# processor time of starting kavel-convert, paid again by every start.
#
# kavel_search_order_first(<var>) finds, once per build folder, the libraries of the FFmpeg
# libraries' dependencies that the most bindings resolve to, and sets <var> to a link option
# that names them first: the programs then find those symbols a few steps in. It keeps the
# natural order (an empty <var>) unless a probe program linked with the new order binds every
# symbol of every library to the same library as without it, so no library's choice of a
# definition changes.

set(KAVEL_SEARCH_FIRST_COUNT 40)

# The libraries that bindings resolve to, most bound first, from the loader's report files.
function(_kavel_bound_libraries out reports)
  execute_process(
    COMMAND sh -c "sed -n 's/.* to \\(\\/[^ ]*\\) \\[0\\]: .*/\\1/p' \"$@\" | sort | uniq -c | sort -rn | awk '{print $2}'"
            sh ${reports}
    OUTPUT_VARIABLE ranked OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    set(${out} "" PARENT_SCOPE)
  else()
    string(REPLACE "\n" ";" ranked "${ranked}")
    set(${out} "${ranked}" PARENT_SCOPE)
  endif()
endfunction()

# Runs a probe with the loader reporting its bindings; sets <out> to the report files.
function(_kavel_report_bindings out probe name bindNow)
  get_filename_component(dir ${probe} DIRECTORY)
  file(GLOB old ${dir}/${name}.*)
  if(old)
    file(REMOVE ${old})
  endif()
  set(env LD_DEBUG=bindings LD_DEBUG_OUTPUT=${dir}/${name})
  if(bindNow)
    list(APPEND env LD_BIND_NOW=1)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${probe} RESULT_VARIABLE failed
                  OUTPUT_QUIET ERROR_QUIET)
  file(GLOB reports ${dir}/${name}.*)
  if(failed)
    set(reports "")
  endif()
  set(${out} "${reports}" PARENT_SCOPE)
endfunction()

# The bindings of <dir>/<name>-probe with every symbol bound at its start, as sorted
# "library symbol -> library" lines in <dir>/<name>.txt; the probe's own path is left out, as
# the probes differ in it. Sets <ran> to whether the probe ran.
function(_kavel_list_bindings ran name)
  _kavel_report_bindings(reports ${dir}/${name}-probe ${name} TRUE)
  set(${ran} FALSE PARENT_SCOPE)
  if(reports)
    execute_process(
      COMMAND sh -c "sed -n 's/^ *[0-9]*:[[:space:]]*binding file \\([^ ]*\\) \\[0\\] to \\([^ ]*\\) \\[0\\]: \\(.*\\)$/\\1 \\3 -> \\2/p' \"$@\" | sed 's/[^ ]*-probe /probe /; s/-> [^ ]*-probe$/-> probe/' | sort"
              sh ${reports}
      OUTPUT_FILE ${dir}/${name}.txt RESULT_VARIABLE failed)
    if(NOT failed)
      set(${ran} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Links the probe, with <option> before its libraries, into <dir>/<name>-probe; sets <built>.
# Reads <dir> and <libraries> from the caller.
function(_kavel_build_probe built name option)
  file(REMOVE_RECURSE ${dir}/${name}-build)
  try_compile(result ${dir}/${name}-build NO_CACHE
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SearchOrderProbe.cpp
    CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    LINK_OPTIONS ${option} LINKER:--as-needed
    LINK_LIBRARIES ${libraries}
    CXX_STANDARD 20
    COPY_FILE ${dir}/${name}-probe)
  set(${built} ${result} PARENT_SCOPE)
endfunction()

# Remembers the natural order for this build folder, with why.
macro(_kavel_keep_natural why)
  message(STATUS "Symbol search order: ${why}; keeping the natural order")
  set(KAVEL_SEARCH_FIRST_KEY "${key}" CACHE INTERNAL "")
  set(KAVEL_SEARCH_FIRST_LIBRARIES "" CACHE INTERNAL "")
  set(KAVEL_SEARCH_FIRST_OPTION "" CACHE INTERNAL "")
  return()
endmacro()

function(kavel_search_order_first out)
  set(${out} "" PARENT_SCOPE)
  # A list found before is kept while the FFmpeg and Qt versions stay and its libraries are
  # still there.
  set(key "${FFMPEG_libavcodec_VERSION} ${FFMPEG_libavfilter_VERSION} ${FFMPEG_libavformat_VERSION} ${Qt6_VERSION}")
  if(DEFINED CACHE{KAVEL_SEARCH_FIRST_OPTION} AND KAVEL_SEARCH_FIRST_KEY STREQUAL key)
    set(present TRUE)
    foreach(library IN LISTS KAVEL_SEARCH_FIRST_LIBRARIES)
      if(NOT EXISTS ${library})
        set(present FALSE)
      endif()
    endforeach()
    if(present)
      set(${out} "${KAVEL_SEARCH_FIRST_OPTION}" PARENT_SCOPE)
      return()
    endif()
  endif()

  set(dir ${CMAKE_BINARY_DIR}/search-order)
  file(MAKE_DIRECTORY ${dir})
  set(libraries PkgConfig::FFMPEG PkgConfig::SDL2 PkgConfig::TURBOJPEG Qt6::Widgets Qt6::Gui
                Qt6::Core Qt6::Network Qt6::Xml Qt6::DBus)
  _kavel_build_probe(built natural "")
  if(NOT built)
    _kavel_keep_natural("the probe did not build")
  endif()
  _kavel_report_bindings(startup ${dir}/natural-probe startup FALSE)
  _kavel_bound_libraries(ranked "${startup}")

  # Only the FFmpeg libraries' own dependencies: every program loads those anyway, and naming
  # another library would load it into programs that never did.
  # The programs do not load the device library.
  set(ffmpeg ${FFMPEG_LINK_LIBRARIES})
  list(FILTER ffmpeg EXCLUDE REGEX "avdevice")
  execute_process(COMMAND ldd ${ffmpeg} OUTPUT_VARIABLE needed)
  string(REGEX MATCHALL "=> /[^ ]+" needed "${needed}")
  list(TRANSFORM needed REPLACE "^=> " "")
  list(REMOVE_DUPLICATES needed)
  set(dependencies ${needed})
  # And only those in the folder of the FFmpeg libraries: a library that its parent finds through
  # a run path of its own (a plugin folder) is not found by name from the program.
  list(FILTER needed INCLUDE REGEX "/libavutil\\.so")
  if(NOT needed)
    _kavel_keep_natural("the FFmpeg libraries' folder is unknown")
  endif()
  list(GET needed 0 avutil)
  get_filename_component(folder ${avutil} DIRECTORY)
  set(first)
  foreach(library IN LISTS ranked)
    list(LENGTH first count)
    if(count GREATER_EQUAL KAVEL_SEARCH_FIRST_COUNT)
      break()
    endif()
    get_filename_component(libraryFolder ${library} DIRECTORY)
    if(library IN_LIST dependencies AND libraryFolder STREQUAL folder
       AND NOT library MATCHES "/ld-linux")
      list(APPEND first ${library})
    endif()
  endforeach()
  if(NOT first)
    _kavel_keep_natural("no bindings seen")
  endif()
  # Among themselves they keep the order the program loads them in, so that a symbol that two
  # of them define still comes from the same one.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 ${dir}/natural-probe
                  OUTPUT_VARIABLE loaded)
  string(REGEX MATCHALL "=> /[^ ]+" loaded "${loaded}")
  list(TRANSFORM loaded REPLACE "^=> " "")
  set(chosen ${first})
  set(first)
  foreach(library IN LISTS loaded)
    if(library IN_LIST chosen)
      list(APPEND first ${library})
    endif()
  endforeach()

  _kavel_list_bindings(ran natural)
  if(NOT ran)
    _kavel_keep_natural("the probe did not run")
  endif()
  # A library named first may hold a second definition of a symbol that another library
  # defined for everyone before (a C++ type's name, a BLAS routine): it is dropped from the
  # list, and the probe is linked again until every binding stays where it was.
  foreach(round RANGE 5)
    if(NOT first)
      _kavel_keep_natural("every library of the list would take over a symbol")
    endif()
    string(JOIN "," joined ${first})
    set(option "LINKER:--push-state,--no-as-needed,${joined},--pop-state")
    _kavel_build_probe(built first "${option}")
    if(NOT built)
      _kavel_keep_natural("the reordered probe did not build")
    endif()
    _kavel_list_bindings(ran first)
    if(NOT ran)
      _kavel_keep_natural("the reordered probe did not run")
    endif()
    execute_process(
      COMMAND sh -c "diff \"$1\" \"$2\" | sed -n 's/^> .* -> //p' | sort -u"
              sh ${dir}/natural.txt ${dir}/first.txt
      OUTPUT_VARIABLE takers OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT takers)
      break()
    endif()
    string(REPLACE "\n" ";" takers "${takers}")
    set(before ${first})
    list(REMOVE_ITEM first ${takers})
    if(first STREQUAL before)
      _kavel_keep_natural("some symbol would bind elsewhere")
    endif()
  endforeach()
  if(takers)
    _kavel_keep_natural("some symbol would still bind elsewhere")
  endif()
  list(LENGTH first count)
  message(STATUS "Symbol search order: ${count} libraries first")
  set(KAVEL_SEARCH_FIRST_KEY "${key}" CACHE INTERNAL "")
  set(KAVEL_SEARCH_FIRST_LIBRARIES "${first}" CACHE INTERNAL "")
  set(KAVEL_SEARCH_FIRST_OPTION "${option}" CACHE INTERNAL "")
  set(${out} "${option}" PARENT_SCOPE)
endfunction()
