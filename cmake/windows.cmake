# The Windows build (cmake/mingw-w64.cmake as the toolchain): what of the system is ported
# so far, built with the cross compiler and tested under Wine.
#
# Ported: the toolkit with the operating system layer (toolkit/platform.h), the table and
# index engines over it, the SQLite the Windows programs have built in, the database layer
# (SQLite, and ODBC through Windows' own driver manager odbc32) and the export run. The
# programs follow as they move onto the layer; until then they stay out of this build
# rather than fail in it.

# Programs linked statically (the toolchain's -static): a library found as an archive
# (odbc32's import library) makes CMake switch the linker to static for it and back to
# dynamic after it, which would leave the C++ runtime the compiler adds last as DLLs. Never
# switched back, the whole line stays static.
set(CMAKE_EXE_LINK_DYNAMIC_C_FLAGS "")
set(CMAKE_EXE_LINK_DYNAMIC_CXX_FLAGS "")

# 64-bit file offsets: MinGW's off_t is 32 bits unless asked.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Every program of the build runs under wine64 in a prefix of the build's own, made once at
# configure time so that tests run in parallel do not race to make it.
set(TREVIK_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
if(TREVIK_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${TREVIK_WINEPREFIX} WINEDEBUG=-all ${TREVIK_WINE64})
  if(NOT EXISTS ${TREVIK_WINEPREFIX}/system.reg)
    message(STATUS "Making the Wine prefix ${TREVIK_WINEPREFIX}")
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot -i
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
else()
  message(WARNING "wine64 not found: the Windows tests cannot run (scripts/install-deps.sh installs it)")
endif()

add_library(trevik_engine STATIC)
target_include_directories(trevik_engine PUBLIC ${PROJECT_SOURCE_DIR})
trevik_warnings(trevik_engine)
trevik_cp1251(trevik_engine)
add_subdirectory(toolkit)
add_subdirectory(dbf)
add_subdirectory(ntx)

# SQLite from Debian's source package (scripts/fetch-sqlite-source.sh), compiled here.
set(TREVIK_SQLITE_SOURCE /usr/local/src/trevik-sqlite CACHE PATH "Folder with sqlite3.c and sqlite3.h")
if(NOT EXISTS ${TREVIK_SQLITE_SOURCE}/sqlite3.c)
  message(FATAL_ERROR "No SQLite source in ${TREVIK_SQLITE_SOURCE}: run scripts/fetch-sqlite-source.sh")
endif()
add_library(trevik_sqlite3 STATIC ${TREVIK_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(trevik_sqlite3 SYSTEM PUBLIC ${TREVIK_SQLITE_SOURCE})
target_compile_definitions(trevik_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS trevik_sqlite3)

# The database layer and the export run over the engines. ODBC is Windows' driver manager,
# odbc32, which MinGW ships an import library of. Named here as a plain library: CMake's
# own search wraps it in -Bstatic ... -Bdynamic, after which the C++ runtime would be
# linked as DLLs.
add_library(ODBC::ODBC INTERFACE IMPORTED)
set_target_properties(ODBC::ODBC PROPERTIES INTERFACE_LINK_LIBRARIES odbc32)
add_subdirectory(db)
add_subdirectory(app)
# The console programs; the window (ui/) stays Linux-only, Debian having no Qt for MinGW.
add_subdirectory(tools)

if(TREVIK_TESTS)
  # GoogleTest from the sources Debian's googletest package ships.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # (it names its targets GTest::gtest and GTest::gtest_main itself)
  enable_testing()
  set(TREVIK_TEST_FOLDERS toolkit dbf ntx db app tools)
  add_subdirectory(tests)
endif()

# The built-in SQLite on its own, compiled as the Windows build compiles it.
if(TREVIK_TESTS)
  include(GoogleTest)
  trevik_test(sqlite_builtin_tests ${PROJECT_SOURCE_DIR}/tests/db/sqlite_builtin_test.cpp LIBS SQLite::SQLite3)
endif()
