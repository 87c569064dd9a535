#ifndef TRELVO_WORLD_CLIENT_ITRELVOWORLDCLIENT_H
#define TRELVO_WORLD_CLIENT_ITRELVOWORLDCLIENT_H

// The content-service client: executes requests, signs them and reports
// finished asynchronous ones to its delegate. The client never deletes
// requests.

#include <string>

namespace trelvo {
namespace world {

class TrelvoWorldRequest;

// Version of the content-service protocol this client speaks.
const int TRELVOWORLDCLIENT_API_LEVEL = 19;
const int TRELVOWORLDCLIENT_API_LEVELDORV = 7;

class ITrelvoWorldClientDelegate {
public:
    virtual ~ITrelvoWorldClientDelegate() {}
    virtual void onTrelvoWorldRequestFinished(int status, TrelvoWorldRequest* request) = 0;
};

class ITrelvoWorldClient {
public:
    virtual ~ITrelvoWorldClient() {}
    // One transfer to its end on the caller's thread; the request's status.
    virtual int performRequest(TrelvoWorldRequest* request) = 0;
    virtual std::string getRequestAsString(TrelvoWorldRequest* request) = 0;
    virtual void setAuthentication(const std::string& identity, const std::string& secret) = 0;
    virtual void setUDID(const std::string& udid) = 0;
    virtual void setUserAgent(const std::string& userAgent) = 0;
    virtual void setProxy(const std::string& proxy) = 0;
    virtual void setLanguage(const std::string& language) = 0;

    void setDelegate(ITrelvoWorldClientDelegate* value) { delegate = value; }

protected:
    ITrelvoWorldClientDelegate* delegate = nullptr;
};

// A new libcurl client owned by the caller.
ITrelvoWorldClient* CreateTrelvoWorldClient();

}  // namespace world
}  // namespace trelvo

#endif
