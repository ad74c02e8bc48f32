# The browser build: WebAssembly on WebGL2 (OpenGL ES 3.0), threads on SharedArrayBuffer. SDL2 and SQLite
# are built from Debian's sources into LV_WEB_DEPS by scripts/setup.sh web; the header-only libraries
# come from Debian's packages through a folder of links, so no host header reaches the compiler.
set(LV_WEB_DEPS ${CMAKE_SOURCE_DIR}/build/web-deps CACHE PATH "SDL2, SQLite and header links for the web build")
foreach(need prefix/lib/libSDL2.a prefix/include/SDL2/SDL.h sqlite-gen/sqlite3.c include/glm include/fmt)
  if(NOT EXISTS ${LV_WEB_DEPS}/${need})
    message(FATAL_ERROR "${LV_WEB_DEPS}/${need} is missing: scripts/setup.sh web builds it")
  endif()
endforeach()

# The game catches exceptions (a failing action is an error line, not the end of the run).
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${LV_WEB_DEPS}/prefix/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${LV_WEB_DEPS}/prefix/lib/libSDL2.a)

add_library(lv_sqlite3 STATIC ${LV_WEB_DEPS}/sqlite-gen/sqlite3.c)
target_include_directories(lv_sqlite3 PUBLIC ${LV_WEB_DEPS}/sqlite-gen)
target_compile_definitions(lv_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_WAL)
set_source_files_properties(${LV_WEB_DEPS}/sqlite-gen/sqlite3.c PROPERTIES COMPILE_OPTIONS "-w;-O2")
add_library(PkgConfig::SQLITE3 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SQLITE3 INTERFACE lv_sqlite3)

# No epoxy: WebGL2's entry points are emscripten's GLES 3 ones.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)

add_library(lv_web_headers INTERFACE)
target_include_directories(lv_web_headers SYSTEM INTERFACE ${LV_WEB_DEPS}/include)
add_library(glm::glm ALIAS lv_web_headers)
add_library(nlohmann_json::nlohmann_json ALIAS lv_web_headers)
add_library(lv_web_fmt INTERFACE)
target_link_libraries(lv_web_fmt INTERFACE lv_web_headers)
target_compile_definitions(lv_web_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS lv_web_fmt)

# The page's executable, the tests of the compatibility header under node, and the page's files.
function(lv_web_targets)
  # The icon drawer runs under node at build time.
  target_link_libraries(lv_make_icon PRIVATE lv_web_headers)
  target_link_options(lv_make_icon PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  set(web_link
      -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=0 -sALLOW_MEMORY_GROWTH=1
      -sINITIAL_MEMORY=268435456 -sPTHREAD_POOL_SIZE=8 -sPTHREAD_POOL_SIZE_STRICT=0 -sEXIT_RUNTIME=0
      -sINVOKE_RUN=0 -sMODULARIZE=1 -sEXPORT_NAME=createLawnvale -sENVIRONMENT=web,worker
      -sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,callMain,ccall,addRunDependency,removeRunDependency]
      -sEXPORTED_FUNCTIONS=[_main,_lv_web_background,_lv_web_frames_drawn]
      -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library_funcs.json -lidbfs.js)
  # SDL's audio wants these; in a file, since a shell would read the dollars.
  file(WRITE ${CMAKE_BINARY_DIR}/library_funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  target_link_options(lawnvale PRIVATE ${web_link})
  set_target_properties(lawnvale PROPERTIES SUFFIX ".js")
  foreach(file index.html lawnvale-page.js)
    configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file} COPYONLY)
  endforeach()

  # The compatibility header's tests, on googletest's sources, run under node.
  set(gtest_src /usr/src/googletest/googletest)
  if(LV_TESTS AND EXISTS ${gtest_src}/src/gtest-all.cc)
    add_library(lv_web_gtest STATIC ${gtest_src}/src/gtest-all.cc ${gtest_src}/src/gtest_main.cc)
    target_include_directories(lv_web_gtest PUBLIC ${gtest_src}/include PRIVATE ${gtest_src})
    target_compile_options(lv_web_gtest PRIVATE -w)
    add_executable(lawnvale_compat_tests ${CMAKE_SOURCE_DIR}/tests/platform/compat_test.cpp)
    target_link_libraries(lawnvale_compat_tests PRIVATE lv_platform lv_web_gtest lv_warnings)
    target_link_options(lawnvale_compat_tests PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        -sPROXY_TO_PTHREAD=1 -sALLOW_MEMORY_GROWTH=1)
    # Run by node (the toolchain's emulator).
    add_test(NAME compat COMMAND lawnvale_compat_tests)
  endif()
endfunction()
