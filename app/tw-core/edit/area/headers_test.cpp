// Every header of the module (and the audio import options, whose records its
// request fuzz target reads too) in one translation unit: a record declared
// in two headers, or a header that does not stand on its own, fails here.
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/area/docks.hpp"
#include "tw-core/edit/area/fill_ground.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/obj_export.hpp"
#include "tw-core/edit/area/obj_import.hpp"
#include "tw-core/edit/area/obj_meta.hpp"
#include "tw-core/edit/area/obj_reader.hpp"
#include "tw-core/edit/area/pieces_footprint.hpp"
#include "tw-core/edit/area/pieces_kinds.hpp"
#include "tw-core/edit/area/pieces_props.hpp"
#include "tw-core/edit/area/pieces_query.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/edit/area/polygon_ops.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/edit/area/terrain_tiles.hpp"
#include "tw-core/edit/area/unbake.hpp"
#include "tw-core/edit/area/weld.hpp"
#include "tw-core/edit/area/world_map_redraw.hpp"

#include <gtest/gtest.h>

TEST(EditHeaders, StandTogether) { SUCCEED(); }
