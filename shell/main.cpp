// Entry point of kdx_intro: the show takes no command line.
#include "shell/shell.h"

int main() { return app_main(platform_instance(), show_default); }
