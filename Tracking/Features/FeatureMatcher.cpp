/*
 * Pairs camera features with reference features of the same polarity and stores each pair in a
 * fixed pool of Match records. match() picks the accelerator path, which copies descriptors into
 * flat records, or the software path, which builds descriptor lists for a kernel. Both get back
 * positions within one polarity, turn them into container indices through the index vectors and
 * append with addMatch(). Matches add up over calls until clear(), and they point into the
 * reference container, which must stay unchanged while they are used.
 * keepBestMatchPerQueryFeature() is a separate pass that thins a list of correspondences.
 */
#include "Tracking/Features/FeatureMatcher.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionAcc.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionMatching.h"

namespace trelvo {
namespace tracking {

namespace {

// Goes to the accelerator only; the software path hands its kernels no threshold.
const float ACC_RATIO_THRESHOLD = 0.76666665f;

// Sets failed but never resets it, so one flag can cover a whole series of allocations. The memory
// is zeroed before it is handed out.
template <class T>
T* takeBuffer(int32_t records, bool& failed)
{
    void* p = nullptr;
    const size_t bytes = sizeof(T) * size_t(records);
    if (vision::allocBuffer(&p, bytes) != 0 || !p) {
        failed = true;
        return nullptr;
    }
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// Nulls the caller's pointer after freeing, so a second call does nothing, as does a call for a
// buffer that was never allocated.
template <class T>
void releaseBuffer(T*& p)
{
    void* v = p;
    if (v) vision::freeBuffer(&v);
    p = nullptr;
}

// Position k of a descriptor list and of its index list always belong to the same feature, which
// is how a kernel result finds its way back to the container. Polarities true, false, true give
// iTrue = {0, 2} and iFalse = {1}, so position 1 of the true list means feature 2.
void splitByPolarity(const FeatureContainer<Feature2D>& features, DescriptorList& dTrue, std::vector<int32_t>& iTrue,
                     DescriptorList& dFalse, std::vector<int32_t>& iFalse)
{
    dTrue.clear();
    iTrue.clear();
    dFalse.clear();
    iFalse.clear();
    for (int32_t i = 0; i < features.size(); ++i) {
        const Feature2D& f = features[i];
        if (f.polarity) {
            dTrue.push_back(f.descriptor);
            iTrue.push_back(i);
        } else {
            dFalse.push_back(f.descriptor);
            iFalse.push_back(i);
        }
    }
}

// Descriptor bytes of the features into the records of their polarity, at
// most limit per polarity; the feature indices are recorded.
void fillPoints(const FeatureContainer<Feature2D>& features, int32_t limit, vision::FtPoint* pTrue,
                std::vector<int32_t>& iTrue, int32_t& nTrue, vision::FtPoint* pFalse, std::vector<int32_t>& iFalse,
                int32_t& nFalse)
{
    for (int32_t i = 0; i < features.size(); ++i) {
        const Feature2D& f = features[i];
        vision::FtPoint* points = f.polarity ? pTrue : pFalse;
        std::vector<int32_t>& indices = f.polarity ? iTrue : iFalse;
        int32_t& n = f.polarity ? nTrue : nFalse;
        // Skips rather than stops, because the other polarity may still have room. Within a
        // polarity, the features that come first in the container win.
        if (n >= limit) continue;
        if (f.descriptor) {
            const int len = f.descriptor->length();
            if (len > 0) std::memcpy(points[n].d, f.descriptor->data(), size_t(len));
        }
        // Pushed even for a feature without a descriptor, so that record n and indices[n] keep
        // describing the same feature.
        indices.push_back(i);
        ++n;
    }
}

}  // namespace

// A failed buffer allocation is only logged: the object still works, since matchAccelerated()
// checks the buffers and turns to the software path. The match pool is allocated separately from
// these buffers.
FeatureMatcher::FeatureMatcher()
    : count(0), pool(new Match<Feature2D>[MAX_MATCHES]), referencePointsTrue(nullptr), referencePointsFalse(nullptr),
      queryPointsTrue(nullptr), queryPointsFalse(nullptr), accMatchesA(nullptr), accMatchesB(nullptr),
      referenceCountTrue(0), referenceCountFalse(0), queryCountTrue(0), queryCountFalse(0)
{
    for (int32_t i = 0; i < MAX_MATCHES; ++i) matches[i] = &pool[i];
    bool failed = false;
    referencePointsTrue = takeBuffer<vision::FtPoint>(MAX_ACC_REFERENCES, failed);
    referencePointsFalse = takeBuffer<vision::FtPoint>(MAX_ACC_REFERENCES, failed);
    queryPointsTrue = takeBuffer<vision::FtPoint>(MAX_ACC_QUERIES, failed);
    queryPointsFalse = takeBuffer<vision::FtPoint>(MAX_ACC_QUERIES, failed);
    accMatchesA = takeBuffer<vision::FtMatch>(MAX_ACC_REFERENCES, failed);
    accMatchesB = takeBuffer<vision::FtMatch>(MAX_ACC_REFERENCES, failed);
    if (failed) logError("Fatal error, unable to allocate the required memory");
}

FeatureMatcher::~FeatureMatcher()
{
    releaseBuffer(referencePointsTrue);
    releaseBuffer(referencePointsFalse);
    releaseBuffer(queryPointsTrue);
    releaseBuffer(queryPointsFalse);
    releaseBuffer(accMatchesA);
    releaseBuffer(accMatchesB);
    delete[] pool;
}

bool FeatureMatcher::hasWorkBuffers() const
{
    return referencePointsTrue && referencePointsFalse && queryPointsTrue && queryPointsFalse && accMatchesA &&
           accMatchesB;
}

// Copies position and level out of the query feature but keeps only a pointer to the reference
// feature, so the query container may change afterwards and the reference container may not.
bool FeatureMatcher::addMatch(const Feature2D& query, const Feature2D* reference, float ratio)
{
    if (count >= MAX_MATCHES) return false;
    Match<Feature2D>& m = *matches[count];
    m.reference = reference;
    m.imageX = query.x;
    m.imageY = query.y;
    m.level = query.level;
    m.ratio = ratio;
    ++count;
    return true;
}

int32_t FeatureMatcher::match(const FeatureContainer<Feature2D>& reference, const FeatureContainer<Feature2D>& query,
                              int32_t)
{
    if (vision::activeAccMatching()) return matchAccelerated(reference, query);
    return matchSoftware(reference, query);
}

void FeatureMatcher::appendKernelMatches(const DescriptorMatches& results, const FeatureContainer<Feature2D>& reference,
                                         const FeatureContainer<Feature2D>& query,
                                         const std::vector<int32_t>& queryIndices,
                                         const std::vector<int32_t>& referenceIndices)
{
    // firstIndex counts in the query list and secondIndex in the reference list, following the
    // argument order of the kernel calls in matchSoftware(). Swapping the lists there would
    // require swapping the lookups here.
    for (const DescriptorMatch& r : results) {
        if (count >= MAX_MATCHES) return;
        const Feature2D& q = query[queryIndices[size_t(r.firstIndex)]];
        addMatch(q, &reference[referenceIndices[size_t(r.secondIndex)]], r.ratio);
    }
}

int32_t FeatureMatcher::matchSoftware(const FeatureContainer<Feature2D>& reference,
                                      const FeatureContainer<Feature2D>& query)
{
    splitByPolarity(query, queryDescriptorsTrue, queryIndicesTrue, queryDescriptorsFalse, queryIndicesFalse);
    splitByPolarity(reference, referenceDescriptorsTrue, referenceIndicesTrue, referenceDescriptorsFalse,
                    referenceIndicesFalse);
    const int32_t type = reference.descriptorType;
    // Any type outside 1 to 4, such as 0, becomes DM_NONE. If no kernel is found, the return value
    // is the count already held from earlier calls, not zero.
    const int32_t method = type == 4 ? DM_HAMMING : (type >= 1 && type <= 3 ? DM_SSD : DM_NONE);
    const MatchingKernel kernel = matchingKernelFor(method, type);
    if (!kernel) return count;
    // The query list is the first list: each reference feature finds its
    // nearest camera feature.
    kernel(m_results, queryDescriptorsTrue, referenceDescriptorsTrue);
    // Must run before the next kernel call, which uses m_results again for the other polarity.
    // When the pool fills up, matches of polarity false are the ones lost.
    appendKernelMatches(m_results, reference, query, queryIndicesTrue, referenceIndicesTrue);
    kernel(m_results, queryDescriptorsFalse, referenceDescriptorsFalse);
    appendKernelMatches(m_results, reference, query, queryIndicesFalse, referenceIndicesFalse);
    return count;
}

int32_t FeatureMatcher::matchAccelerated(const FeatureContainer<Feature2D>& reference,
                                         const FeatureContainer<Feature2D>& query)
{
    // Never write through a buffer that could not be allocated.
    if (!hasWorkBuffers()) return matchSoftware(reference, query);
    // fillPoints() only appends indices and increments counters, so both must start empty on each
    // call.
    queryIndicesTrue.clear();
    queryIndicesFalse.clear();
    referenceIndicesTrue.clear();
    referenceIndicesFalse.clear();
    queryCountTrue = queryCountFalse = referenceCountTrue = referenceCountFalse = 0;
    fillPoints(query, MAX_ACC_QUERIES, queryPointsTrue, queryIndicesTrue, queryCountTrue, queryPointsFalse,
               queryIndicesFalse, queryCountFalse);
    fillPoints(reference, MAX_ACC_REFERENCES, referencePointsTrue, referenceIndicesTrue, referenceCountTrue,
               referencePointsFalse, referenceIndicesFalse, referenceCountFalse);
    vision::MatchDescriptorsArgs args{accMatchesA,        MAX_ACC_REFERENCES, accMatchesB,         MAX_ACC_REFERENCES,
                                      queryPointsTrue,    queryCountTrue,     referencePointsTrue, referenceCountTrue,
                                      queryPointsFalse,   queryCountFalse,    referencePointsFalse, referenceCountFalse,
                                      ACC_RATIO_THRESHOLD};
    vision::matchDescriptors(args);
    // Start at zero so that no match is read if the counts are not filled in.
    int32_t countA = 0, countB = 0;
    vision::getMatchCounts(&countA, &countB);
    struct Class {
        const vision::FtMatch* matches;
        int32_t n;
        const std::vector<int32_t>& queries;
        const std::vector<int32_t>& references;
    } classes[2] = {{accMatchesA, countA, queryIndicesTrue, referenceIndicesTrue},
                    {accMatchesB, countB, queryIndicesFalse, referenceIndicesFalse}};
    for (const Class& c : classes) {
        // Bounds the reported count by the capacity of the match buffers: -3 becomes 0 and 70000
        // becomes 65534.
        const int32_t n = c.n < 0 ? 0 : (c.n > MAX_ACC_REFERENCES ? MAX_ACC_REFERENCES : c.n);
        for (int32_t k = 0; k < n; ++k) {
            const vision::FtMatch& m = c.matches[k];
            // The cast turns a negative index into a huge one, so a single comparison rejects both
            // ends. The index vectors are exactly as long as the number of records filled.
            if (size_t(m.c) >= c.queries.size() || size_t(m.r) >= c.references.size()) continue;
            if (count >= MAX_MATCHES) return count;
            addMatch(query[c.queries[m.c]], &reference[c.references[m.r]], -1.0f);
        }
    }
    return count;
}

// Sorts indices instead of the pointers, marks the head of each group and then compacts in place.
// If entries 0 and 2 share a feature with weights 0.6 and 0.4 and entry 1 stands alone, entries 1
// and 2 remain, in that order. The pointers must not be null; those dropped are not deleted.
void keepBestMatchPerQueryFeature(std::vector<ICorrespondence*>& matches)
{
    std::vector<uint32_t> order(matches.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Exact float comparison works here because addMatch() copies the coordinates unchanged from
    // the query feature. Two distinct features at the same level and position count as one.
    auto key = [&](uint32_t i) {
        const ICorrespondence& c = *matches[i];
        return std::make_tuple(c.getLevel(), c.getImageX(), c.getImageY());
    };
    // Stability makes the first of equal weights win. That decides every group of accelerator
    // matches, whose weights are all -1.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto ka = key(a), kb = key(b);
        if (ka != kb)
            return ka < kb;
        return matches[a]->getWeight() < matches[b]->getWeight();
    });
    std::vector<char> keep(matches.size(), 0);
    for (size_t k = 0; k < order.size(); ++k)
        keep[order[k]] = k == 0 || key(order[k]) != key(order[k - 1]);
    size_t kept = 0;
    // kept never exceeds i, so no pointer is overwritten before it has been read.
    for (size_t i = 0; i < matches.size(); ++i)
        if (keep[i])
            matches[kept++] = matches[i];
    matches.resize(kept);
}

}  // namespace tracking
}  // namespace trelvo
