
            CREATE TABLE folders (
              id         TEXT PRIMARY KEY,
              name       TEXT NOT NULL,
              created_at INTEGER NOT NULL
            );
            CREATE TABLE items (
              id         TEXT PRIMARY KEY,
              name       TEXT NOT NULL,
              folder_id  TEXT REFERENCES folders(id) ON DELETE SET NULL,
              kind       TEXT NOT NULL,
              payload    TEXT NOT NULL,
              style      TEXT NOT NULL,
              archived   INTEGER NOT NULL DEFAULT 0,
              created_at INTEGER NOT NULL,
              updated_at INTEGER NOT NULL
            );
            CREATE TABLE item_tags (
              item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
              tag     TEXT NOT NULL,
              PRIMARY KEY (item_id, tag)
            );
        