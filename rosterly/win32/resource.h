// Identifiers shared by the resource script and the program.
#pragma once

#define ROSTERLY_ICON 1
