// The library's version, fixed when it is built.
#include "score_lambda/score_lambda.h"

extern "C" const char *score_lambda_version(void) { return SCORE_LAMBDA_VERSION_STRING; }
