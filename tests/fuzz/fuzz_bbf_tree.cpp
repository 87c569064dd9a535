// Feeds arbitrary bytes as classification data (a serialized best-bin-first
// tree) to the tree and to the learning-mode detector, then searches it.

#include "Common/System/Logging.h"
#include "Tracking/Classification/BBFTree.h"
#include "Tracking/Classification/LearningModeDetector.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression runs as the initializer of a static, so the log level is set on the
    // first input and not again.
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    using namespace trelvo::tracking;
    BBFTree tree(20);
    int32_t classes = 0;
    const int32_t type = tree.load(data, size, classes);
    // Type 0 means that no tree was loaded. Any other value also chooses the descriptor type of
    // the queries, which must match the tree.
    if (type != 0) {
        std::map<int32_t, int32_t> counts;
        tree.countFeaturesPerClass(counts);
        FeatureContainer<Feature2D> queries(type, 16);
        for (int i = 0; i < 8; ++i) {
            FeatureContainer<Feature2D>::iterator f = queries.add();
            f->polarity = (i & 1) != 0;
            // Query i copies the input from byte i * 37 and wraps at its end: with 100 bytes,
            // query 3 starts at byte 11. Queries made of the tree's own bytes vary with each
            // input.
            for (int b = 0; b < f->descriptor->length(); ++b)
                *f->descriptor->at(b) = static_cast<uint8_t>(size > 0 ? data[(i * 37 + b) % size] : i);
        }
        std::vector<BBFMatch> matches;
        tree.findMatches(queries, matches);
        // Mismatched queries are refused, not read past their bytes.
        FeatureContainer<Feature2D> other(type == 1 ? 3 : 1, 4);
        // A type 1 tree is asked with type 3 and any other with type 1, so the types differ in
        // every case.
        other.add();
        tree.findMatches(other, matches);
    }
    LearningModeDetector detector(5, -1, 3, 1.f);
    if (detector.loadClassificationBytes(data, size) != 0) {
        detector.startLearningMode();
        detector.learnFromPrecomputedData("a", -1.f);
        detector.learnFromPrecomputedData("b", 0.5f);
        detector.stopLearningMode();
        // The container takes its type from the loaded data, and the learning mode is closed
        // before classify and detect run on it.
        FeatureContainer<Feature2D> camera(detector.getDescriptorType(), 32);
        for (int i = 0; i < 12; ++i)
            camera.add()->polarity = i % 2 == 0;
        detector.setMinimumMatches(1);
        detector.classify(camera);
        detector.detect(camera);
    }
    return 0;
}
