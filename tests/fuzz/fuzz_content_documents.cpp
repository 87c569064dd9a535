// Content-service documents over arbitrary bytes: the results reader (both
// object forms), channel search, channel details, accounts, subscriptions
// and ratings.
#include <cstddef>
#include <cstdint>

#include "Common/System/Logging.h"
#include "World/Client/TrelvoWorldRequests.h"

using namespace trelvo;
using namespace trelvo::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setGlobalLogLevel(3);
    // The bytes have no terminating zero, so each reader is given the size along with the pointer.
    const char* text = reinterpret_cast<const char*>(data);
    {
        TrelvoWorldResults results;
        // The entries are walked only when the reader returns 200. The pointers are used inside
        // this block, while results is still alive.
        if (readResultsDocument(text, size, results) == 200) {
            for (TrelvoWorldPOI* poi : results.pois) {
                poi->toJSON(true);
                poi->getTitle();
                poi->isVisibleOnRadar();
            }
        }
    }
    // Each request object is new for this input and takes the same bytes as its response, so one
    // document is tried against every reader whatever the others made of it.
    TrelvoWorldRequestChannelsSearch search;
    search.setSearchTerm("cafe");
    search.handleResponse(text, size);
    TrelvoWorldRequestChannelsManageGet details;
    details.handleResponse(text, size);
    TrelvoWorldRequestAccountsManageUserGet account;
    account.handleResponse(text, size);
    TrelvoWorldRequestAccountsSubscriptions subscriptions;
    subscriptions.handleResponse(text, size);
    TrelvoWorldRequestChannelsRatingsGet ratings;
    ratings.handleResponse(text, size);
    return 0;
}
