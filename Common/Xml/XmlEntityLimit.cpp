/*
 * Decides whether the entity references of a parsed document would expand to more than a given
 * number of bytes, without expanding them. EntitySizes measures an entity from its declared text
 * and remembers the result. entityExpansionWithin first measures the declarations of the internal
 * subset, then walks the tree and sums the references. Sums stop at the limit instead of
 * overflowing.
 */
#include "Common/Xml/XmlEntityLimit.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace trelvo {
namespace xml {

namespace {

// Expanded lengths of entities, saturated at limit + 1.
class EntitySizes {
public:
    EntitySizes(xmlDocPtr doc, std::size_t limit) : m_doc(doc), m_limit(limit) {}

    // With a limit of 10, an entity a of "xyz" measures 3, and b of "&a;&a;!" measures 3 + 3 + 1 =
    // 7. Remembered sizes keep nested entities from being walked again for each reference.
    std::size_t of(xmlEntityPtr entity)
    {
        if (!entity)
            return 0;
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return 1;
        const auto known = m_sizes.find(entity);
        if (known != m_sizes.end())
            return known->second;
        // A reference back to an entity being measured: refuse.
        m_sizes[entity] = m_limit + 1;
        std::size_t size = 0;
        const char* text = reinterpret_cast<const char*>(entity->content);
        const std::size_t length = text ? std::strlen(text) : 0;
        for (std::size_t i = 0; i < length && size <= m_limit; ++i) {
            // Character references are counted by their written length: "&#65;" adds 5 though it
            // expands to one character, so the result errs on the high side.
            if (text[i] != '&' || i + 1 >= length || text[i + 1] == '#') {
                ++size;
                continue;
            }
            const char* end = static_cast<const char*>(std::memchr(text + i + 1, ';', length - i - 1));
            if (!end) {
                ++size;
                continue;
            }
            const std::string name(text + i + 1, end);
            const std::size_t inner = of(xmlGetDocEntity(m_doc, reinterpret_cast<const xmlChar*>(name.c_str())));
            // Compared by subtraction because size + inner could wrap; the loop condition keeps
            // size <= m_limit here.
            size = inner > m_limit - size ? m_limit + 1 : size + inner;
            i = static_cast<std::size_t>(end - text);
        }
        m_sizes[entity] = size > m_limit ? m_limit + 1 : size;
        return m_sizes[entity];
    }

    bool exceeded(std::size_t size) const { return size > m_limit; }
    std::size_t limit() const { return m_limit; }

private:
    xmlDocPtr m_doc;
    std::size_t m_limit;
    std::unordered_map<xmlEntityPtr, std::size_t> m_sizes;
};

struct DeclarationScan {
    EntitySizes* sizes;
    bool withinLimit;
};

void scanDeclaration(void* payload, void* data, const xmlChar*)
{
    // xmlHashScan cannot be stopped early, so the flag skips the measuring of further entries once
    // one is too large.
    DeclarationScan* scan = static_cast<DeclarationScan*>(data);
    if (scan->withinLimit && scan->sizes->exceeded(scan->sizes->of(static_cast<xmlEntityPtr>(payload))))
        scan->withinLimit = false;
}

// Adds what the references below node expand to; false once past the limit.
bool addReferences(xmlDocPtr doc, xmlNodePtr node, EntitySizes& sizes, std::size_t& total)
{
    for (; node; node = node->next) {
        if (node->type == XML_ENTITY_REF_NODE) {
            const std::size_t size = sizes.of(xmlGetDocEntity(doc, node->name));
            // total never passes the limit, so the subtraction cannot wrap. With a limit of 1000
            // and an entity of 400, two references make 800 and the third fails, as 400 > 200.
            if (size > sizes.limit() - total)
                return false;
            total += size;
            continue;  // its children are the declaration's
        }
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                if (!addReferences(doc, attribute->children, sizes, total))
                    return false;
            }
        }
        if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
            node->type == XML_DOCUMENT_FRAG_NODE) {
            if (!addReferences(doc, node->children, sizes, total))
                return false;
        }
    }
    return true;
}

}  // namespace

bool entityExpansionWithin(xmlDocPtr document, std::size_t limit)
{
    if (!document)
        return true;
    EntitySizes sizes(document, limit);
    if (document->intSubset && document->intSubset->entities) {
        // A declaration too large by itself is refused even if nothing refers to it.
        DeclarationScan scan = {&sizes, true};
        xmlHashScan(static_cast<xmlHashTablePtr>(document->intSubset->entities), scanDeclaration, &scan);
        if (!scan.withinLimit)
            return false;
    }
    std::size_t total = 0;
    return addReferences(document, document->children, sizes, total);
}

}  // namespace xml
}  // namespace trelvo
