#pragma once
// A track handed to the player ahead of its turn, so that it follows the one playing without a
// gap, and what the player has made of it so far.
class QueuedTrack {
 public:
  enum class Stage {
    Waiting,  // behind the track that plays
    Loading,  // the player has moved on to it, while the end of the track before is still heard
    Heard,    // it plays, or has played, from its beginning
    Refused,  // the player could not play it
    Dropped,  // gone from the player's list before it was heard: a stop, a clear, the player gone
  };

  virtual ~QueuedTrack() = default;

  // The latest word on it. Heard, Refused and Dropped are final.
  virtual Stage Progress() = 0;
  // Takes it back, for a run that ends before its turn: left out of the player's list if the
  // player has not begun it, stopped if it has, so that nobody's track plays on with nobody to
  // show it. The track before it, still playing, plays on.
  virtual void Withdraw() = 0;
};
