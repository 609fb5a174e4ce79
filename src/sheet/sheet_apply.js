  // The boxes moved on the sheet, gathered: every moved line of a division to copy at once, and,
  // from a server started with --keeper-writes (the page then holds its token), the lines written
  // into the data file once the keeper has seen them, and the last write undone.
  function keeperApply() {
    const panel = document.getElementById("keeper-apply");
    const meta = document.querySelector('meta[name="keeper-token"]');
    const token = meta && location.protocol !== "file:" ? meta.content : null;
    if (!panel) return;

    // The lines of the moved boxes, by the division whose section holds them, each key once.
    function movedLines() {
      const divisions = new Map();
      for (const m of movers.filter(m => m.moved())) {
        const v = m.values();
        const lines = divisions.get(m.card.division) || new Map();
        // In the order the data file names them for each box, as the lines to paste are.
        const keys = m.kind === "rip" ? [[m.top.key, v.top], [m.left.key, v.left]]
                                      : [[m.left.key, v.left], [m.top.key, v.top]];
        for (const [key, value] of keys) lines.set(key, value);
        divisions.set(m.card.division, lines);
      }
      return divisions;
    }
    function changes() {
      return [...movedLines()].flatMap(([section, lines]) =>
        [...lines].map(([key, value]) => ({section, key, value: String(value)})));
    }

    const copies = el("ul", {className: "findings"});
    const result = el("p", {id: "apply-result", tabindex: "-1", hidden: true});
    const apply = el("button", {type: "button", id: "apply-open", text: "Apply…", disabled: true});
    const undo = el("button", {type: "button", id: "apply-undo", text: "Undo the last apply", hidden: true});
    const diff = el("tbody", {});
    const refusal = el("p", {className: "stopped", hidden: true});
    const write = el("button", {type: "button", id: "apply-write", text: "Write data.ini"});
    const cancel = el("button", {type: "button", id: "apply-cancel", text: "Cancel"});
    const dialog = el("dialog", {id: "apply-dialog", "aria-labelledby": "apply-dialog-name"},
      el("h2", {id: "apply-dialog-name", text: "Write these lines into the data file?"}),
      el("table", {},
         el("caption", {className: "visually-hidden", text: "The lines of the data file that change"}),
         el("thead", {}, el("tr", {}, ...["Section", "Line now", "Line then", "Now", "Written", "Note"].map(
           t => el("th", {scope: "col", text: t})))),
         diff),
      refusal,
      el("p", {}, write, " ", cancel));
    panel.replaceChildren(
      el("h2", {id: "keeper-apply-name", text: "Moved boxes"}), copies,
      token ? el("p", {}, apply, " ", undo) : null, result, token ? dialog : null);
    panel.setAttribute("aria-labelledby", "keeper-apply-name");

    let pending = null;  // the body previewed, written as it was shown
    function say(text) {
      result.textContent = text;
      result.hidden = false;
      status(text);
    }
    let moved = 0;         // divisions with boxes moved, as last counted
    let written = false;   // what was moved is in the data file now
    let writing = false;   // an apply is under way
    function refresh() {
      const divisions = movedLines();
      moved = divisions.size;
      copies.replaceChildren(...[...divisions].map(([division, lines]) => {
        const text = [...lines].map(([key, value]) => `${key}=${value}`).join("\n");
        const copy = el("button", {type: "button", text: `Copy all moved lines of [${division}]`});
        copy.addEventListener("click", () => copyText(text));
        return el("li", {}, el("pre", {text}), copy);
      }));
      apply.disabled = divisions.size === 0;
      panel.hidden = !token && divisions.size === 0;
    }

    // JSON, or the words of a refusal sent as text.
    function ask(path, body) {
      return fetch(path, {method: "POST", cache: "no-store", body: JSON.stringify(body),
                          headers: {"Content-Type": "application/json", "X-Keeper-Token": token}})
        .then(reply => reply.text().then(text => {
          let answer;
          try { answer = JSON.parse(text); } catch (e) { answer = {refused: text.trim()}; }
          if (!reply.ok && !answer.refused) answer = {refused: `the server answered ${reply.status}.`, ours: true};
          return answer;
        }))
        .catch(() => ({refused: "the server could not be reached.", ours: true}));
    }
    function lineText(l) {
      return l.oldLine ? `line ${l.oldLine} ${l.after}` : `added ${l.after}`;
    }
    function close(focus) {
      if (dialog.open) dialog.close();
      (focus || (apply.disabled ? result : apply)).focus();
    }

    apply.addEventListener("click", () => {
      pending = {version: document.body.dataset.version, changes: changes()};
      ask("keeper/preview", pending).then(answer => {
        refusal.hidden = !answer.refused;
        refusal.textContent = answer.refused || "";
        write.disabled = Boolean(answer.refused) || !answer.lines || answer.lines.length === 0;
        diff.replaceChildren(...(answer.lines || []).map(l => el("tr", {},
          el("td", {text: `[${l.section}]`}), el("td", {text: l.oldLine ? String(l.oldLine) : "added"}), el("td", {text: String(l.newLine)}),
          el("td", {}, el("code", {text: l.before})), el("td", {}, el("code", {text: l.after})),
          el("td", {text: l.note}))));
        if (!answer.refused && answer.lines && answer.lines.length === 0) {
          refusal.hidden = false;
          refusal.textContent = "The data file already holds these values: nothing to write.";
        }
        dialog.showModal();
        (write.disabled ? cancel : write).focus();
      });
    });
    cancel.addEventListener("click", () => { pending = null; close(); });
    dialog.addEventListener("cancel", () => { pending = null; });
    write.addEventListener("click", () => {
      write.disabled = true;
      writing = true;
      ask("keeper/apply", pending).then(answer => {
        pending = null;
        writing = false;
        if (answer.refused) {
          // The server's refusals say what was not done; ours are only the reason.
          say((answer.ours ? "Not written: " : "") + answer.refused);
        } else {
          written = true;
          say(`Written to ${answer.path}: ${answer.lines.map(lineText).join(", ")}.`);
          undo.hidden = false;
        }
        close(result);
      });
    });
    undo.addEventListener("click", () => {
      ask("keeper/undo", {}).then(answer => {
        if (answer.refused) {
          say((answer.ours ? "Not undone: " : "") + answer.refused);
        } else {
          say(`The last apply was undone: ${answer.path} holds what it held before.`);
          undo.hidden = true;
        }
        result.focus();
      });
    });

    // A move is a key or a pointer let go; a sheet drawn anew has nothing moved.
    for (const type of ["keyup", "pointerup", "click"]) document.addEventListener(type, refresh);
    new MutationObserver(() => {
      // Drawn anew from the files on disk: what was shown or moved before is gone.
      if (writing) return refresh();  // the write's own answer tells what became of it
      const lost = moved && !written;
      written = false;
      if (dialog.open) {
        pending = null;
        close(result);
        say("The sheet was drawn anew from the files as they are now, so the lines shown were not " +
            "written: move the boxes again there, and apply.");
      } else if (lost) {
        say("The sheet was drawn anew from the files as they are now: the boxes moved and not " +
            "applied went back to their places.");
      }
      refresh();
    }).observe(document.getElementById("sheet"), {childList: true});
    refresh();
  }
