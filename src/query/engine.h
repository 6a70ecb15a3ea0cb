// The seam between the rank job and a search engine: how a page of results is
// asked for, and how a page that came back is read. Each engine lives in its
// own folder under query/engines and is one row of EngineFor; the job knows
// nothing else of any engine.
#pragma once

#include <vector>

#include "query/run_model.h"
#include "text/regex.h"
#include "text/text.h"

namespace qinghe {

// One request for a page of results.
struct PageRequest {
    Text url;
    Text headers;  // header lines separated by CR LF
};

// What a page turned out to be.
enum class PageKind {
    Results,       // a result page of a known generation
    NoResults,     // the engine says it found nothing: read successfully
    Verification,  // the engine's challenge instead of results
    Unrecognised,  // an error text, a login page, markup of no known generation
};

struct PageReading {
    PageKind kind = PageKind::Unrecognised;
    // The site's positions on the page, in page order.
    std::vector<RankedPosition> positions;
    // Every organic result of the page, in position order.
    std::vector<OrganicResult> organic;
    // The highest position the page covers (0 when none); the next page is
    // asked from here.
    int highestPosition = 0;
};

// What an engine needs from the run besides the keyword.
struct RequestContext {
    // Where the requests go: empty for the engine's own host (over the
    // engine's own scheme: https, or http for Baidu's fixed search URL);
    // "host:port" (a loopback test server) for plain http there.
    Text host;
    // A number the run draws once and every request of it carries where the
    // engine's URL has such a field (Baidu's inputT).
    int runNumber = 0;
};

// Regex objects a reading may use; one per run, reused from page to page.
struct ReadScratch {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
};

class SearchEngine {
public:
    virtual ~SearchEngine() = default;
    virtual EngineId Id() const = 0;
    // The page that starts at 0-based result offset (0, then the highest
    // position read so far).
    virtual PageRequest Request(const Text& keyword, int offset,
                                const RequestContext& context) const = 0;
    // Requests one keyword may take at most for a range of 100 results.
    virtual int MaxRequestsPer100() const = 0;
    // Reads a fetched page (code page 936, shared with its UTF-8) for the site,
    // the page having been asked at offset. scratch holds the engine's regex
    // objects, reused from page to page of one run.
    virtual PageReading Read(const SharedText& page, const Text& site, int offset,
                             ReadScratch& scratch) const = 0;
    // True when a request ended, after redirects, on the engine's challenge.
    virtual bool IsVerificationUrl(const Text& finalUrl) const = 0;
};

// The engine behind an id; engines have no state, so one object serves every run.
const SearchEngine& EngineFor(EngineId engine);

}  // namespace qinghe
