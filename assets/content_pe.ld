/* The content block (.kdxb) as the last section of the image, in memory and in the file,
   where a tool can replace and grow it without moving anything else. Added to the
   default link (INSERT) of the programs that carry the content (kdx_content_last in
   assets/CMakeLists.txt). */
SECTIONS {
  .kdxb BLOCK(__section_alignment__) : { KEEP(*(.kdxb)) }
} INSERT AFTER .reloc;
