# The size build of the show (scripts/build_compo.sh configures build-compo/ with
# -DKDX_SIZE=ON): smallest code, link-time optimisation, unused sections dropped, no
# unwind tables (nothing in the show throws or unwinds), and no padding, build ids,
# relocation sections or timestamps in the executable. The sound's hot loops stay
# compiled for speed (kdx_size_fast_sources, called once every target exists); the
# tools come from a normal build and keep full speed.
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

# The mixer and the player run on the audio thread for every chunk: at -Os they take
# about twice the time (still some 2,000 times faster than real time), so for some
# 800 packed bytes their sources keep -O2 in the size build.
function(kdx_size_fast_sources)
  if(NOT KDX_SIZE)
    return()
  endif()
  foreach(pair "voicechip:voicechip/mixer.cpp" "player:player/*.cpp" "sound:sound/render.cpp")
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 target)
    list(GET pair 1 pattern)
    file(GLOB srcs ${PROJECT_SOURCE_DIR}/${pattern})
    if(TARGET ${target} AND srcs)
      set_source_files_properties(${srcs} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-O2;-fno-asynchronous-unwind-tables")
    endif()
  endforeach()
endfunction()
