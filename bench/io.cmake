# The benchmarks of import, backup and restore: the program's engines, and
# the floor of the import (the floors of backup and restore are the standard
# tools, run by scripts/bench_io.sh).
add_executable(vz_bench_io vz_bench_io.cpp memorypeak.h)
target_link_libraries(vz_bench_io PRIVATE vorna_core)
target_include_directories(vz_bench_io PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(vz_bench_io PRIVATE -Wall -Wextra)

if(TARGET vz_clientrows)
  add_executable(vz_floor_io floor_io.cpp)
  target_link_libraries(vz_floor_io PRIVATE vz_clientrows Qt6::Gui)
  target_compile_options(vz_floor_io PRIVATE -Wall -Wextra)
endif()
