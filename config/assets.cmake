# qb_perfect_hash: the key hash and slot rule, shared by asset-pack (which places the keys) and the program.
add_library(qb_perfect_hash STATIC ${CMAKE_CURRENT_LIST_DIR}/perfect_hash.cpp)
target_include_directories(qb_perfect_hash PUBLIC ${PROJECT_SOURCE_DIR})

# qb_assets: the interface's build output, packed by asset-pack into a blob and a small generated source.
# Measured on 10.4 MB of the interface's libraries: quality 9 stores 2.85 MB in 0.6 s, 10 stores 2.70 MB in
# 3.4 s, 11 stores 2.66 MB in 8.4 s (the largest script bounds the time; the other files compress alongside).
set(QUILLBAY_ASSET_QUALITY 10 CACHE STRING "Brotli quality (0-11) of the embedded interface files")
set(asset_sources_dir ${CMAKE_CURRENT_BINARY_DIR}/assets)
set(asset_table_data ${asset_sources_dir}/asset_table_data.cpp)
set(asset_blob ${asset_sources_dir}/asset_blob.bin)
add_custom_command(
  OUTPUT ${asset_table_data} ${asset_blob}
  COMMAND asset-pack --quality ${QUILLBAY_ASSET_QUALITY} ${QUILLBAY_DIST_DIR} ${asset_sources_dir}
  DEPENDS asset-pack web_dist ${QUILLBAY_WEB_STAMP}
  COMMENT "Packing the interface into the asset table"
  VERBATIM)
# The generated source takes the blob in with .incbin, which the compiler's dependency scan does not see.
set_source_files_properties(${asset_table_data} PROPERTIES OBJECT_DEPENDS ${asset_blob})

add_library(qb_assets STATIC ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp ${asset_table_data})
target_link_libraries(qb_assets PUBLIC fw_core qb_perfect_hash PRIVATE PkgConfig::BROTLI)
