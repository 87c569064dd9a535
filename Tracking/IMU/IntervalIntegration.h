#ifndef TRELVO_TRACKING_INTERVALINTEGRATION_H
#define TRELVO_TRACKING_INTERVALINTEGRATION_H

#include "Tracking/EdgeBased/Model/SceneTypes.h"

#include <trelvo/TrelvoTypes.h>

#include <cmath>
#include <iterator>
#include <map>

namespace trelvo {
namespace math {

// Timestamped values, and a fold of an interval step over a range of them.
template <class TTime, class TValue, class TResult>
class IntervalIntegration {
public:
    struct RecordValue : public RefCounted {
        TTime time;
        TValue value;
        RecordValue(TTime time, const TValue& value) : time(time), value(value) {}
    };
    typedef IntrusivePointer<RecordValue> RecordPointer;
    typedef std::map<TTime, RecordPointer> RecordMap;
    typedef typename RecordMap::const_iterator RecordIterator;

    IntervalIntegration() {}
    virtual ~IntervalIntegration() {}

    // One step: value held for duration, applied to matrix.
    virtual TResult integrateInterval(const TValue& value, TTime duration, const TResult& matrix) = 0;
    virtual void addRequest(const TResult& /*result*/, TTime /*startTime*/, TTime /*endTime*/) {}

    // A time already present keeps its first record; a time that is not a
    // number is ignored (it has no place in the order).
    void addRecord(TTime time, const TValue& value)
    {
        if (std::isnan(time))
            return;
        if (records.find(time) != records.end())
            return;
        records.emplace(time, RecordPointer(new RecordValue(time, value)));
    }

    // Folds integrateInterval over the consecutive records from .. to; each
    // interval uses the value of its earlier record.
    TResult integrateRange(RecordIterator from, RecordIterator to, const TResult& start)
    {
        TResult m = start;
        for (RecordIterator a = from; a != to && a != records.end(); ++a) {
            RecordIterator b = std::next(a);
            if (b == records.end())
                break;
            m = integrateInterval(a->second->value, b->first - a->first, m);
        }
        return m;
    }

    const RecordMap& getRecords() const { return records; }

protected:
    RecordMap records;

private:
    IntervalIntegration(const IntervalIntegration&) = delete;
    IntervalIntegration& operator=(const IntervalIntegration&) = delete;
};

// Remembers where earlier integrations ended, so each call continues from
// the end of an earlier one.
template <class TTime, class TValue, class TResult>
class IncrementalIntervalIntegration : public IntervalIntegration<TTime, TValue, TResult> {
public:
    typedef IntervalIntegration<TTime, TValue, TResult> Base;
    typedef typename Base::RecordIterator RecordIterator;

    struct RequestValue : public RefCounted {
        TTime endTime;
        TResult result;
        TTime duration;
        RequestValue(TTime endTime, const TResult& result, TTime duration)
            : endTime(endTime), result(result), duration(duration)
        {
        }
    };
    typedef IntrusivePointer<RequestValue> RequestPointer;
    typedef std::map<TTime, RequestPointer> RequestMap;

    ~IncrementalIntervalIntegration() override {}

    void addRequest(const TResult& result, TTime startTime, TTime endTime) override
    {
        requests[endTime] = RequestPointer(new RequestValue(endTime, result, endTime - startTime));
        pruneRequests();
    }

    virtual void pruneRequests() {}

    // Adds the readings' values, then integrates up to the last reading.
    TResult integrate(const stlcompat::Vector<SensorReading>& readings, const TResult& start)
    {
        if (readings.size() == 0)
            return start;
        for (unsigned long i = 0; i < readings.size(); ++i) {
            const SensorReading& r = readings[i];
            this->addRecord(r.timestamp, TValue(r.values.x, r.values.y, r.values.z));
        }
        return integrateUntil(readings[readings.size() - 1].timestamp, start, static_cast<TTime>(1e-7f));
    }

    // From the end of the latest earlier request before time - epsilon up to
    // the last record not after time + epsilon.
    TResult integrateUntil(TTime time, const TResult& start, TTime epsilon)
    {
        const typename Base::RecordMap& recs = this->records;
        if (recs.empty())
            return start;

        typename RequestMap::const_iterator candidate = requests.end();
        for (typename RequestMap::const_iterator it = requests.begin(); it != requests.end(); ++it) {
            if (it->first < time - epsilon)
                candidate = it;
            else
                break;
        }
        if (candidate == requests.end() && !requests.empty())
            candidate = requests.begin();

        RecordIterator from = recs.begin();
        if (candidate != requests.end()) {
            const TTime limit = candidate->second->endTime + epsilon;
            for (RecordIterator it = recs.begin(); it != recs.end() && it->first <= limit; ++it)
                from = it;
        }
        RecordIterator to = from;
        for (RecordIterator it = from; it != recs.end() && it->first <= time + epsilon; ++it)
            to = it;

        const TResult m = this->integrateRange(from, to, start);
        const TTime fromTime = from->first;
        const TTime toTime = to->first;
        addRequest(m, fromTime, toTime);
        return m;
    }

    const RequestMap& getRequests() const { return requests; }

protected:
    RequestMap requests;
};

}  // namespace math
}  // namespace trelvo

#endif
