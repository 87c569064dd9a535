#ifndef TRELVO_TRACKING_GRAPH_GRAPHALTERATIONOBSERVER_H
#define TRELVO_TRACKING_GRAPH_GRAPHALTERATIONOBSERVER_H

namespace trelvo {

// Observer of one kind of graph item (a tag type selects the kind). A graph
// tells its observers, in registration order, about every item it adds, is
// about to erase or is about to clear. The item is a node index for node
// kinds, an edge index for edges and a half-edge index for half-edges.
template <class ItemKind>
class GraphAlterationObserver
{
public:
    using Kind = ItemKind;

    virtual ~GraphAlterationObserver() = default;
    // Just attached (or to be rebuilt): create values for the items there are now.
    virtual void build() = 0;
    virtual void add(const int& item) = 0;
    // The item is still in the graph while this runs.
    virtual void erase(const int& item) = 0;
    // Every item is still in the graph while this runs.
    virtual void clear() = 0;
};

}  // namespace trelvo

#endif
