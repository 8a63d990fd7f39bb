// A wildcard counter's instances, read into a buffer kept between reads.
#pragma once

#include <vector>

#include "pdh/Pdh.h"

namespace tavik {

// The formatted values of hCounter's instances at the last collection, in
// buffer, which grows as the instances do; pItems and dwCount the items.
// The size PDH needs is taken only from a call that gives it no buffer: given
// one too small, some releases refuse it with PDH_INVALID_ARGUMENT and the
// others answer with a size that is not to be relied on.
// Whether PDH gave an instance a value this time.
inline bool HasValue(const PDH_FMT_COUNTERVALUE_ITEM_A& item) {
    return item.FmtValue.CStatus == PDH_CSTATUS_VALID_DATA ||
           item.FmtValue.CStatus == PDH_CSTATUS_NEW_DATA;
}

PDH_STATUS GetFormattedArray(PDH_HCOUNTER hCounter, DWORD dwFormat, std::vector<BYTE>& buffer,
                             PDH_FMT_COUNTERVALUE_ITEM_A*& pItems, DWORD& dwCount);

}  // namespace tavik
