#pragma once

// The one book of a server without the personal-book endpoint: a single JSON document that the
// client reads with one GET and writes back whole with one POST after every edit, travelling
// as a JSON text in "data" both ways.
//
// A document that arrives but does not read leaves the book as it was, and pushes are refused
// until a pull succeeds: a half-read book must never be written over the stored one. Pushes run
// one at a time; edits made meanwhile go out together in one follow-up push, so an older
// snapshot can never reach the server after a newer one.

#include "base_ab.h"

#include <shared_result.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class LegacyAb : public BaseAb
{
public:
    using BaseAb::BaseAb;

    // A whole document as read, before it replaces the book.
    struct Content
    {
        std::vector<std::string> tags;
        TagColors tagColors;
        PeerList peers;
    };

    // What a GET answer means for the book: a failure (with `unreadable` when a document came
    // and did not read), nothing, no book yet ("null"), the book kept ({"data":"null"}), or a
    // document read whole.
    struct PullAnswer
    {
        enum class Kind
        {
            nothing,
            noBook,
            keep,
            document,
        };
        Kind kind = Kind::nothing;
        Content content;
        std::string error;
        bool unreadable = false;
    };

    std::string name() const override { return kLegacyAddressBookName; }
    bool canWrite() const override { return true; }

    // True when the answer held a document.
    Task<bool> pullAbImpl(bool quiet) override;
    // "Failed to push to server" when the push failed.
    Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) override;
    Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) override;
    Task<bool> changeAlias(std::string id, std::string alias) override;
    // No legacy form: nothing sent or changed, false.
    Task<bool> changeNote(std::string id, std::string note) override;
    Task<bool> changePersonalHashPassword(std::string id, std::string hash) override;
    // No legacy form: nothing sent or changed, false.
    Task<bool> changeSharedPassword(std::string id, std::string password) override;
    Task<bool> deletePeers(std::vector<std::string> ids) override;
    Task<bool> addTags(std::vector<std::string> tags, TagColors colors) override;
    Task<bool> renameTag(std::string oldName, std::string newName) override;
    Task<bool> setTagColor(std::string tag, std::uint32_t color) override;
    Task<bool> deleteTag(std::string tag) override;
    // Appends the recent peers the book lacks and merges the others; one quiet push when
    // anything changed.
    Task<void> syncFromRecent(PeerList recent) override;

    // Whether the server took the book; a push in flight makes this wait for the follow-up.
    Task<bool> pushAb(bool toastIfFail = true, bool toastIfSucc = true);

    // The document as written, tags without a colour given one first.
    AbJson _serialize();
    // The body of a push: the document's text as "data".
    std::string _pushBody();
    // A document read whole, with the colours of tags that lack one; else why it does not read.
    static qel_common::Result<Content, std::string> _deserialize(const AbJson& document);
    static PullAnswer readPullAnswer(const std::string& body, std::int64_t status);
    // The content as the book's, with the online flags of the peers that stay.
    void apply(Content content);
    // Why pushes are refused: the reason the last document failed to read; none when allowed.
    const std::optional<std::string>& unreadableDocument() const { return m_unreadable; }

private:
    struct PushBatch;

    bool signedIn() const;
    // Sets `pushError` to the tip with the reason, toasting it in red when asked.
    void pushFailed(const std::string& reason, bool toast);
    Task<void> runPushes();
    Task<bool> pushOnce(bool toastIfFail, bool toastIfSucc);
    // The colour of every tag without one, in tag order, avoiding the colours in use.
    static void completeColors(const std::vector<std::string>& tags, TagColors& colors);
    void _mergePeerFromGroup(Peer& peer) const;

    std::optional<std::string> m_unreadable;
    // The push being sent, and the one its followers wait for.
    std::shared_ptr<PushBatch> m_running;
    std::shared_ptr<PushBatch> m_waiting;
};

// Merges a source peer into a book peer: its non-empty hash, user, host and platform are taken,
// the book peer's non-empty alias stays, its tags and other fields stay.
void _merge(const Peer& source, Peer& target);

} // namespace ui
