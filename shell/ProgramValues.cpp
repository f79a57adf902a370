#include "shell/ProgramValues.h"

TProgramValues ProgramValues;
