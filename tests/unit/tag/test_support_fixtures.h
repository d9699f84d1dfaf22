// What the tag tests share: the scratch home (no test touches the real profile), the SPC image
// builder, and byte access to files.
#pragma once

#include "support/scratch_home.h"
#include "tools/spc_image_builder.h"
#include "support/test_files.h"
