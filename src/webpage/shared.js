// "a", "a and b", "a, b and c"
function joined(words) {
  return words.length < 2 ? words.join("") : words.slice(0, -1).join(", ") + " and " + words[words.length - 1];
}

// Puts `text` on the clipboard; whether it could. Without the clipboard interface (a page over
// plain HTTP) the older way, through a selection.
async function copied(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    const area = Object.assign(document.createElement("textarea"), { value: text, readOnly: true });
    area.setAttribute("aria-hidden", "true");
    area.className = "visually-hidden";
    document.body.append(area);
    area.select();
    const done = document.execCommand("copy");
    area.remove();
    return done;
  }
}
