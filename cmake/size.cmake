# The size build of the show (scripts/build_compo.sh configures build-compo/ with
# -DKDX_SIZE=ON): smallest code, link-time optimisation, unused sections dropped, no
# unwind tables (nothing in the show throws or unwinds), and no padding, build ids,
# relocation sections or timestamps in the executable. The tools come from a normal
# build and keep full speed.
# The player, the mixer and the render loop are -Os too: there the built-in song renders
# about 4,350 times faster than real time (7,460 at -O2; the test modules 2,390 and
# 3,280), far more than a device asks, while -O2 for their sources costs 2,560 bytes of
# the plain exe (64,512 -> 67,072), which must stay within 65,536 bytes itself.
option(KDX_SIZE "size build of kdx_intro (-Os, LTO, section GC, no unwind tables)" OFF)

if(KDX_SIZE)
  add_compile_options(-Os -ffunction-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
                      -fno-stack-protector -fno-ident)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  add_link_options(-Os -fno-asynchronous-unwind-tables -fno-unwind-tables -Wl,--gc-sections -s)
  if(WIN32)
    # no -fdata-sections here: with mingw it moves the zero-filled memory into the file
    add_link_options(-Wl,--no-insert-timestamp -Wl,--disable-reloc-section
                     -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va)
  else()
    add_compile_options(-fdata-sections -fno-pie)
    add_link_options(-no-pie -Wl,--build-id=none -Wl,-z,noseparate-code -Wl,-z,norelro
                     -Wl,--hash-style=gnu -Wl,--as-needed -Wl,-O1)
  endif()
endif()
