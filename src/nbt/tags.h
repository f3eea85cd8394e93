#pragma once

// Every tag class at once, for code that builds or walks whole trees.

#include "nbt/tag.h"
#include "nbt/tagarray.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagcontainer.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagint.h"
#include "nbt/tagintarray.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/taglongarray.h"
#include "nbt/tagshort.h"
#include "nbt/tagstring.h"
