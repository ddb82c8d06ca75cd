// Every header of the module in one translation unit: a record declared in
// two headers, or a header that does not stand on its own, fails here.
#include "tw-core/edit/area_requests.hpp"
#include "tw-core/edit/audio_import_options.hpp"
#include "tw-core/edit/blank_requests.hpp"
#include "tw-core/edit/chunk_model.hpp"
#include "tw-core/edit/chunk_ops.hpp"
#include "tw-core/edit/chunk_png.hpp"
#include "tw-core/edit/docks.hpp"
#include "tw-core/edit/fill_ground.hpp"
#include "tw-core/edit/fingerprint.hpp"
#include "tw-core/edit/ground_map.hpp"
#include "tw-core/edit/kit_requests.hpp"
#include "tw-core/edit/land_map.hpp"
#include "tw-core/edit/obj_export.hpp"
#include "tw-core/edit/obj_import.hpp"
#include "tw-core/edit/obj_meta.hpp"
#include "tw-core/edit/obj_reader.hpp"
#include "tw-core/edit/pieces_footprint.hpp"
#include "tw-core/edit/pieces_kinds.hpp"
#include "tw-core/edit/pieces_props.hpp"
#include "tw-core/edit/pieces_query.hpp"
#include "tw-core/edit/pieces_split.hpp"
#include "tw-core/edit/pieces_types.hpp"
#include "tw-core/edit/polygon_ops.hpp"
#include "tw-core/edit/sculpt.hpp"
#include "tw-core/edit/terrain_tiles.hpp"
#include "tw-core/edit/unbake.hpp"
#include "tw-core/edit/weld.hpp"
#include "tw-core/edit/world_map_redraw.hpp"

#include <gtest/gtest.h>

TEST(EditHeaders, StandTogether) { SUCCEED(); }
