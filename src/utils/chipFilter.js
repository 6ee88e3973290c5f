// A chip group lets an item through when none of its chips is active, or its value's chip is.
export const passes = (active, value) => active.length === 0 || active.includes(value);
