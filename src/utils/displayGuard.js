// Which display of a rating panel is on show. Every display and every reset starts a new one,
// and an answer asked for by an earlier display is dropped, so a late sprite answer never
// reaches the content of a later display.
export function createDisplayGuard() {
  let current = 0;
  return {
    // A new display: its answers are wanted while the returned check holds.
    begin() {
      const mine = ++current;
      return () => mine === current;
    },
    // Back to the prompt: every pending answer is dropped.
    reset() {
      current++;
    },
  };
}
