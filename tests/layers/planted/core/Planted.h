#pragma once
// A core header that reaches up into the shell: the layer check must name this line.
#include "app/Shell.h"
#include "core/Gbk.h"
