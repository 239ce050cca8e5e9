/* The content block (.kdxb) in a loaded segment of its own, last in memory and the last
   loaded bytes of the file, where a tool can replace and grow it without moving anything
   else. It follows the data segment's end (before the first unloaded section), so the
   data segment is laid out as without it, and its address is on a later page at the page
   offset where the file's loaded bytes end (where .bss begins), so the file needs no
   padding before it. Added to the default link (INSERT) of the programs that carry the
   content (kdx_content_last in assets/CMakeLists.txt). */
SECTIONS {
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (__bss_start & (CONSTANT(MAXPAGESIZE) - 1));
  .kdxb : { KEEP(*(.kdxb)) }
} INSERT BEFORE .stab;
