// The show's own words. Each page is twelve 44-byte slots, one line per slot;
// the comment before a line gives its kind: R ruler (42 dashes), E empty, or the
// text length. The page cycle shows them in this order, the scroller runs the
// scroll text across the middle of the canvas.
#include "fx/texts.h"

#define KDX_RULER "------------------------------------------"

const char page_texts[4][12][44] = {
    // page 0: the title
    {
        KDX_RULER,                             // R
        "KDX - PAULA",                         // 11
        KDX_RULER,                             // R
        "WELCOME, FRIEND! PULL UP A CHAIR,",   // 33
        "TURN THE VOLUME UP AND LET THE",      // 30
        "FOUR VOICES SING FOR YOU AGAIN",      // 30
        "",                                    // E
        "ONE SONG, ONE FONT, SEVEN COLOURS",   // 33
        "AND A THOUSAND STARS ON 320 X 256:",  // 34
        "OLD SCHOOL NEVER GETS OLD. NEVER!",   // 33
        "ESC QUITS. WHY QUIT?",                // 20
        KDX_RULER,                             // R
    },
    // page 1: credits
    {
        KDX_RULER,                              // R
        "",                                     // E
        "",                                     // E
        "CREDIT WHERE DUE",                     // 16
        "CODE: ZEROPAGE, HALFCARRY, OFF-BY-1",  // 35
        "MUSIC: MODWYRM (FOUR CHANNELS)",       // 30
        "GRAPHICS: PIXELHAND & DOT",            // 25
        "",                                     // E
        "ALL OF IT SQUEEZED THROUGH ZX0!",      // 31
        "",                                     // E
        "",                                     // E
        KDX_RULER,                              // R
    },
    // page 2: greetings
    {
        KDX_RULER,                                   // R
        "GREETINGS AND RESPECT:",                    // 22
        "(IN NO PARTICULAR ORDER)",                  // 24
        "VBLANK VANDALS - RASTER RATS - NIBBLE -",   // 39
        "BITPLANE BAKERY - NOP SLED - HALF BRIGHT",  // 40
        "AND A SPECIAL WAVE TO:",                    // 22
        "ALL THE PARTY ORGANISERS,",                 // 25
        "AND TO YOU",                                // 10
        "FOR WATCHING THIS LITTLE INTRO - YOU ARE",  // 40
        "THE REASON WE STILL CODE AT FOUR IN THE",   // 39
        "MORNING. HUGS!",                            // 14
        KDX_RULER,                                   // R
    },
    // page 3: the goodbye
    {
        KDX_RULER,                            // R
        "",                                   // E
        "THAT'S ALL FOR NOW, FOLKS",          // 25
        "",                                   // E
        "SEE YOU NEXT YEAR",                  // 17
        "",                                   // E
        "",                                   // E
        "THE SONG LOOPS, THE PAGES RETURN,",  // 33
        "AND THE STARS NEVER RUN OUT - SO",   // 32
        "STAY AS LONG AS YOU LIKE. :-)",      // 29
        "",                                   // E
        KDX_RULER,                            // R
    },
};

// 424 characters: sentences apart by 4, 5 or 9 spaces, and 9 at the end, a
// short pause before the text comes back in from the right.
const char scroll_text[] = "HELLO THERE AND WELCOME TO PAULA BY KDX"
                           "         "
                           "GRAB A DRINK AND SIT RIGHT BACK!"
                           "    "
                           "THIS TINY SCROLLER WOBBLES ON THREE SINE WAVES AND LIGHTS UP WHENEVER THE MUSIC TELLS IT TO"
                           "     "
                           "FOUR VOICES AND 320 BY 256 PIXELS ARE ALL WE NEED"
                           "    "
                           "NO PLUGINS AND NO INSTALLER JUST ONE PROGRAM AND LOTS OF LOVE"
                           "         "
                           "THANKS TO EVERYONE WHO STILL MAKES THINGS JUST FOR FUN"
                           "     "
                           "KEEP THE SCENE ALIVE!"
                           "    "
                           "WRAP AROUND IN THREE TWO ONE"
                           "         ";

static_assert(sizeof(scroll_text) == 425, "the scroll text is 424 characters");
