# clicker_text_table(TARGET TABLE_SOURCE FILE1 [FILE2 ...])
# Generates the text table from the .def files (entries numbered in the order
# given) and builds it, with TABLE_SOURCE, into the static library TARGET.
# The scramble constant comes from CLICKER_TEXT_SCRAMBLE, never from the texts.
function(clicker_text_table target table_source)
  set(def_files ${ARGN})
  if(NOT def_files)
    message(FATAL_ERROR "clicker_text_table(${target}): no .def files given")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  # The generator leaves unchanged outputs alone; Ninja's restat then skips
  # rebuilding everything that includes text_ids.h.
  add_custom_command(
    OUTPUT ${out_dir}/text_ids.h ${out_dir}/texts_generated.h ${out_dir}/texts_generated.cpp
           ${out_dir}/text_table_data.cpp
    COMMAND text_table_gen --scramble ${CLICKER_TEXT_SCRAMBLE} --out-dir ${out_dir} ${def_files}
    DEPENDS text_table_gen ${def_files}
    COMMENT "Generating the text table"
    VERBATIM)
  add_library(${target} STATIC ${table_source} ${out_dir}/text_table_data.cpp ${out_dir}/texts_generated.cpp
              ${out_dir}/text_ids.h ${out_dir}/texts_generated.h)
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
