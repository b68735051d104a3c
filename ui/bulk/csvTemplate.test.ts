import { describe, expect, it } from "vitest";
import { bulkKinds } from "./bulkColumns.ts";
import { csvTemplate } from "./csvTemplate.ts";
import { importCsv } from "./importCsv.ts";

describe("csvTemplate", () => {
  it.each([
    [
      "url",
      "sep=,\r\nname,url\r\nsummer-poster,https://example.com/summer\r\nshop-window,example.com/shop\r\n",
    ],
    [
      "text",
      "sep=,\r\nname,text\r\ntable-01,Table 1\r\nwifi-note,Ask the staff for the password\r\n",
    ],
    [
      "wifi",
      "sep=,\r\nname,ssid,password,encryption,hidden\r\n" +
        "bar-guest,Bar-Guest,tulip5870,WPA,no\r\nlobby-open,Lobby,,nopass,no\r\n",
    ],
    [
      "vcard",
      "sep=,\r\nname,first_name,last_name,org,title,phone,email,url,address\r\n" +
        'ana-lopez,Ana,Lopez,Korvend,Sales,+34600000000,ana@example.com,example.com,"Calle Mayor 1, Madrid"\r\n' +
        "sales-desk,,,Korvend,Sales desk,+34600000001,sales@example.com,,\r\n",
    ],
  ] as const)("writes the %s template byte for byte", (kind, text) => {
    expect(csvTemplate(kind)).toBe(text);
  });

  it.each(bulkKinds)("imports the %s template as its two sample rows, both valid", (kind) => {
    const { missing, items } = importCsv(kind, csvTemplate(kind));
    expect(missing).toEqual([]);
    expect(items.map((item) => [item.line, item.errors])).toEqual([
      [2, []],
      [3, []],
    ]);
  });
});
