/* The packed asset table (see tools/asset_pack.cpp), placed read-only in the executable. */
    .section .rodata
    .balign 16
    .global merrowind_assets_start
    .global merrowind_assets_end
merrowind_assets_start:
    .incbin MERROWIND_ASSET_BLOB
merrowind_assets_end:
    .section .note.GNU-stack,"",@progbits
