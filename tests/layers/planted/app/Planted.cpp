// A developer tool among the shipped sources: the fake platform of the tests.
#include "app/Shell.h"
#include "FakePlatform.h"
